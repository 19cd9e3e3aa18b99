// Every character that a host with the same layout and compose table can be made to type by a
// chord, a chord with a level key held, or a dead key and one more key, is typed one at a time
// and read back by that host: it arrives exactly, or it is skipped, never typed as something
// else, and no dead key is ever left pending on the host.
#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "Agent/CharacterSubstitution.h"
#include "Agent/HIDReport.h"
#include "Agent/InputController.h"
#include "Foundation/UnicodeKeyLayout.h"
#include "Foundation/Utf16.h"
#include "Apps/Host/HidKeyboardDecoder.h"
#include "Platform/Linux/X11/XkbCompose.h"
#include "Platform/Linux/X11/XkbInputSources.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimInputSources.h"
#include "tests/Support/AgentResources.h"
#include "tests/Support/InputControllerPorts.h"
#include "tests/Support/InputControllerPorts.h"
#include "tests/Support/KeyboardLink.h"

namespace morvala {
namespace {

// The agent and the host read one compose table, as a host with the user's locale would.
constexpr const char* kComposeLocale = "C.UTF-8";

struct LayoutCase {
    const char* layout;
    const char* variant;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c) {
    return out << c.layout << (*c.variant ? "(" : "") << c.variant << (*c.variant ? ")" : "");
}

// Latin ISO and ANSI with and without dead keys, Cyrillic, Greek, Hebrew, Arabic, Georgian,
// Japanese, Korean, Thai, Dvorak, Colemak, BÉPO, and a layout with level keys (de(neo)).
const LayoutCase kLayouts[] = {
    {"us", ""},    {"gb", ""},    {"de", ""},      {"de", "neo"}, {"fr", ""},    {"es", ""},        {"it", ""},
    {"br", ""},    {"cz", ""},    {"pl", ""},      {"se", ""},    {"tr", ""},    {"ru", ""},        {"bg", ""},
    {"ua", ""},    {"gr", ""},    {"il", ""},      {"jp", ""},    {"kr", ""},    {"th", ""},        {"us", "dvorak"},
    {"us", "colemak"}, {"pt", ""}, {"no", ""},     {"dk", ""},    {"fi", ""},    {"ch", ""},        {"be", ""},
    {"latam", ""}, {"us", "intl"}, {"ca", ""},     {"nl", ""},    {"hu", ""},    {"ro", ""},        {"sk", ""},
    {"si", ""},    {"hr", ""},    {"rs", ""},      {"lt", ""},    {"lv", ""},    {"ee", ""},        {"is", ""},
    {"fr", "bepo"}, {"de", "nodeadkeys"}, {"ch", "fr"}, {"ara", ""}, {"ge", ""},
};

std::array<std::uint8_t, 6> keys(std::uint8_t first, std::uint8_t second = 0) { return {first, second, 0, 0, 0, 0}; }

bool typeable(char32_t c) { return c == U'\r' || (c >= 0x20 && c != 0x7F && c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF)); }

// Characters whose top bits mark a record or sequence index: the key-layout format holds them
// only in output sequences, which are never typed.
bool inOneKeyOutput(char32_t c) { return (c & 0xC000) == 0 || (c & 0xC000) == 0xC000; }

// What the host types for the chords the agent can send.
struct Reachable {
    std::set<char32_t> oneChord, levelKey, sequence;
};

// Every modifier byte the agent can send, and those without Control or GUI (which hosts take
// for shortcuts, never for text through compose or a level).
std::set<std::uint8_t> chordsSent(bool textOnly) {
    std::set<std::uint8_t> out;
    for (int combination = 0; combination < 256; ++combination) {
        if (combination & uchr::kCapsLockBit) continue;
        const std::uint8_t m = hid::modifiersFromLayoutCombination(static_cast<std::uint8_t>(combination));
        if (!textOnly || (m & 0x99) == 0) out.insert(m);
    }
    return out;
}

std::optional<char32_t> oneCharacter(const std::u32string& text) {
    if (text.size() == 1 && typeable(text[0])) return text[0];
    return std::nullopt;
}

// The usages of the Mac key-code table, each once, without the modifier keys' own usages.
std::vector<std::uint8_t> usages() {
    std::set<std::uint8_t> out;
    for (std::uint16_t k = 0; k < 128; ++k) {
        const std::uint8_t u = hid::keyCodeToUsage(k);
        if (u != 0 && (u < 0xE0 || u > 0xE7)) out.insert(u);
    }
    return {out.begin(), out.end()};
}

Reachable reachable(xkb_keymap* keymap, xkb_compose_table* compose) {
    Reachable out;
    const std::vector<std::uint8_t> all = usages();
    for (std::uint8_t usage : all)
        for (std::uint8_t chord : chordsSent(false)) {
            lnx::HidKeyboardDecoder host(keymap, 0, compose);
            if (auto c = oneCharacter(host.feed(hid::usageCarriesModifiers(usage) ? chord : 0, keys(usage)))) out.oneChord.insert(*c);
        }
    // A key that types nothing alone, held with another key.
    for (std::uint8_t level : all)
        for (std::uint8_t chord : chordsSent(true)) {
            lnx::HidKeyboardDecoder probe(keymap, 0, compose);
            if (!probe.feed(chord, keys(level)).empty() || probe.composePending()) continue;
            for (std::uint8_t usage : all) {
                lnx::HidKeyboardDecoder host(keymap, 0, compose);
                host.feed(chord, keys(level));
                if (auto c = oneCharacter(host.feed(chord, keys(level, usage)))) out.levelKey.insert(*c);
            }
        }
    // A dead key's chord, released, then one more chord.
    for (std::uint8_t dead : all)
        for (std::uint8_t deadChord : chordsSent(true)) {
            {
                lnx::HidKeyboardDecoder probe(keymap, 0, compose);
                if (!probe.feed(deadChord, keys(dead)).empty() || !probe.composePending()) continue;
            }
            for (std::uint8_t usage : all)
                for (std::uint8_t chord : chordsSent(true)) {
                    lnx::HidKeyboardDecoder host(keymap, 0, compose);
                    host.feed(deadChord, keys(dead));
                    host.feed(deadChord, keys(0));
                    if (auto c = oneCharacter(host.feed(chord, keys(usage)))) out.sequence.insert(*c);
                }
        }
    return out;
}

class LayoutRoundTrip : public ::testing::TestWithParam<LayoutCase> {
protected:
    LayoutRoundTrip() { controller.setChannelInt(link.interrupt); }

    std::vector<test::KeyboardLink::TwoKeys> type(char32_t c) {
        link.host->clearWrites();
        controller.processString(Utf16::toUtf8(std::u16string(1, static_cast<char16_t>(c))));
        link.dispatch.advanceSeconds(2);
        return link.twoKeyReports();
    }

    test::KeyboardLink link;
    sim::SimInputSources sources{link.dispatch};
    sim::SimBundle bundle = test::bundleWithAgentResource("UnicharMaps.plist");
    test::InputControllerPorts ports;
    InputController controller{ports.parts(link.dispatch, {.inputSources = &sources, .bundle = &bundle})};
    CharacterSubstitution substitution{bundle};
};

TEST_P(LayoutRoundTrip, TypesEveryReachableCharacterExactlyOrSkipsItAndLeavesNoDeadKeyPending) {
    const LayoutCase c = GetParam();
    lnx::XkbContext context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    const lnx::XkbKeymap keymap = lnx::compileKeymap(context.get(), c.layout, c.variant);
    ASSERT_TRUE(keymap);
    const lnx::XkbComposeTable compose = lnx::composeTableForLocale(context.get(), kComposeLocale);
    ASSERT_TRUE(compose);
    auto source = lnx::XkbInputSource::fromNames(c.layout, c.variant, kComposeLocale);
    ASSERT_TRUE(source);
    sources.current = source;
    const std::vector<std::string> languages = source->languages();
    const std::optional<std::string> language = languages.empty() ? std::nullopt : std::optional(languages.front());

    const Reachable reach = reachable(keymap.get(), compose.get());
    std::set<char32_t> candidates = reach.oneChord;
    candidates.insert(reach.levelKey.begin(), reach.levelKey.end());
    candidates.insert(reach.sequence.begin(), reach.sequence.end());
    // Characters that need Caps Lock, a dead key or a level no chord reaches on some layouts.
    for (char32_t hard : U"\u1E9E\u00C7\u00C9\u0158\u0110\u00A9\u20BD^`~\u00B4\u2019\n\u00e9\u00f1\u00e5") candidates.insert(hard);

    // One host reads everything, so a dead key left pending would change a later character.
    lnx::HidKeyboardDecoder host(keymap.get(), 0, compose.get());
    int oneChord = 0, levelKey = 0, sequence = 0, wrong = 0;
    std::u32string skipped;
    for (char32_t ch : candidates) {
        const auto reports = type(ch);
        std::u32string typed;
        int presses = 0;
        bool level = false;
        for (const auto& r : reports) {
            typed += host.feed(static_cast<std::uint8_t>(r.modifiers),
                               keys(static_cast<std::uint8_t>(r.first), static_cast<std::uint8_t>(r.second)));
            if (r.first != 0 && r.second == 0) ++presses;
            level = level || r.second != 0;
        }
        EXPECT_FALSE(host.composePending()) << "after U+" << std::hex << unsigned(ch);
        char32_t expected = substitution.substitute(static_cast<char16_t>(ch), language);
        if (ch == U'\u2019' && expected == U'`' && !reach.oneChord.count(U'`') && !reach.levelKey.count(U'`')) expected = U'\'';
        if (typed.empty()) {
            skipped.push_back(ch);
            EXPECT_FALSE(reach.oneChord.count(expected) && inOneKeyOutput(expected))
                << "U+" << std::hex << unsigned(ch) << " has a chord but was skipped";
            continue;
        }
        if (typed != std::u32string(1, expected)) {
            ++wrong;
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << unsigned(ch) << " arrived as "
                          << (typed.empty() ? 0u : unsigned(typed[0])) << " (" << typed.size() << " characters)";
            continue;
        }
        if (level)
            ++levelKey;
        else if (presses > 1)
            ++sequence;
        else
            ++oneChord;
    }
    // A sequence the compose table knows for text chords is typed; only what no key of the
    // report reaches, or what needs Caps Lock, is skipped.
    for (char32_t s : reach.sequence) {
        if (reach.oneChord.count(s) || reach.levelKey.count(s) || !inOneKeyOutput(s)) continue;
        EXPECT_EQ(skipped.find(s), std::u32string::npos) << "U+" << std::hex << unsigned(s) << " has a dead-key sequence";
    }
    std::cout << "[ layout   ] " << c << ": " << oneChord << " by one chord, " << sequence << " by a sequence, " << levelKey
              << " by a level key, " << skipped.size() << " skipped, " << wrong << " wrong\n";
}

std::string layoutName(const ::testing::TestParamInfo<LayoutCase>& param) {
    return std::string(param.param.layout) + (*param.param.variant ? std::string("_") + param.param.variant : "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutRoundTrip, ::testing::ValuesIn(kLayouts), layoutName);

}  // namespace
}  // namespace morvala
