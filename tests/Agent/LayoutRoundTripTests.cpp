// Every character that one chord of a layout gives is typed and read back by a host with the
// same layout as exactly that character; whatever cannot be typed so is skipped, never typed
// as something else.
#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "Agent/CharacterSubstitution.h"
#include "Agent/HIDReport.h"
#include "Agent/InputController.h"
#include "Foundation/UnicodeKeyLayout.h"
#include "Foundation/Utf16.h"
#include "Apps/Host/HidKeyboardDecoder.h"
#include "Platform/Linux/X11/XkbInputSources.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimInputSources.h"
#include "tests/Support/AgentResources.h"
#include "tests/Support/InputControllerPorts.h"
#include "tests/Support/KeyboardLink.h"

namespace morvala {
namespace {

struct LayoutCase {
    const char* layout;
    const char* variant;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c) {
    return out << c.layout << (*c.variant ? "(" : "") << c.variant << (*c.variant ? ")" : "");
}

// Latin ISO and ANSI, Cyrillic, Greek, Hebrew, Japanese, Korean, Thai, Dvorak, Colemak, and a
// layout whose right Alt selects level five.
const LayoutCase kLayouts[] = {
    {"us", ""}, {"gb", ""}, {"de", ""},     {"de", "neo"}, {"fr", ""},  {"es", ""},     {"it", ""},
    {"br", ""}, {"cz", ""}, {"pl", ""},     {"se", ""},    {"tr", ""},  {"ru", ""},     {"bg", ""},
    {"ua", ""}, {"gr", ""}, {"il", ""},     {"jp", ""},    {"kr", ""},  {"th", ""},     {"us", "dvorak"},
    {"us", "colemak"},
};

std::array<std::uint8_t, 6> slot(std::uint8_t usage) { return {usage, 0, 0, 0, 0, 0}; }

bool typeable(char32_t c) { return c == U'\r' || (c >= 0x20 && c != 0x7F && c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF)); }

// What one press of one key under one modifier byte types on the host, for every modifier byte
// the agent can send and every key of the Mac key-code table.
std::set<char32_t> oneChordCharacters(xkb_keymap* keymap) {
    std::set<std::uint8_t> chords;
    for (int combination = 0; combination < 256; ++combination)
        if (!(combination & uchr::kCapsLockBit)) chords.insert(hid::modifiersFromLayoutCombination(static_cast<std::uint8_t>(combination)));
    std::set<char32_t> out;
    for (std::uint16_t key = 0; key < 128; ++key) {
        const std::uint8_t usage = hid::keyCodeToUsage(key);
        for (std::uint8_t chord : chords) {
            const std::uint8_t pressed = hid::usageCarriesModifiers(usage) ? chord : 0;
            lnx::HidKeyboardDecoder host(keymap);
            for (char32_t c : host.feed(pressed, slot(usage)))
                if (typeable(c)) out.insert(c);
        }
    }
    return out;
}

class LayoutRoundTrip : public ::testing::TestWithParam<LayoutCase> {
protected:

    LayoutRoundTrip() {
        controller.setChannelInt(link.interrupt);
    }

    struct Typed {
        std::u32string text;
        int deadKeys = 0;
    };
    Typed typeAndDecode(xkb_keymap* keymap, const std::u32string& text) {
        link.host->clearWrites();
        std::u16string units;
        for (char32_t c : text) units.push_back(static_cast<char16_t>(c));
        controller.processString(Utf16::toUtf8(units));
        link.dispatch.advanceSeconds(3600);
        lnx::HidKeyboardDecoder host(keymap);
        Typed typed;
        for (auto [modifiers, usage] : link.reports())
            typed.text += host.feed(static_cast<std::uint8_t>(modifiers), slot(static_cast<std::uint8_t>(usage)));
        typed.deadKeys = host.deadKeyPresses();
        return typed;
    }

    test::KeyboardLink link;
    sim::SimInputSources sources{link.dispatch};
    sim::SimBundle bundle = test::bundleWithAgentResource("UnicharMaps.plist");
    test::InputControllerPorts ports;
    InputController controller{ports.parts(link.dispatch, {.inputSources = &sources, .bundle = &bundle})};
    CharacterSubstitution substitution{bundle};
};

TEST_P(LayoutRoundTrip, TypesEveryOneChordCharacterExactlyAndNothingWrong) {
    const LayoutCase c = GetParam();
    std::unique_ptr<xkb_context, lnx::XkbContextFree> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const lnx::XkbKeymap keymap = lnx::compileKeymap(context.get(), c.layout, c.variant);
    ASSERT_TRUE(keymap);
    auto source = lnx::XkbInputSource::fromNames(c.layout, c.variant);
    ASSERT_TRUE(source);
    sources.current = source;
    const std::vector<std::string> languages = source->languages();
    const std::optional<std::string> language = languages.empty() ? std::nullopt : std::optional(languages.front());

    const std::set<char32_t> reachable = oneChordCharacters(keymap.get());
    // Characters that need Caps Lock, a dead key or a level no chord reaches on some layouts.
    const std::u32string hard = U"\u1E9E\u00C7\u00C9\u0158\u0110\u00A9\u20BD^`~\u00B4\u2019\n\r\n";
    std::u32string text(reachable.begin(), reachable.end());
    text += hard;

    // What the host must read: each character after the built-in substitutions, where the
    // layout can type it in one chord; a line feed that ends a CR LF pair is part of its Return.
    std::u32string expected;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\n' && i > 0 && text[i - 1] == U'\r') continue;
        const char32_t s = substitution.substitute(static_cast<char16_t>(text[i]), language);
        if (reachable.count(s)) expected.push_back(s);
    }

    const Typed typed = typeAndDecode(keymap.get(), text);
    EXPECT_EQ(typed.deadKeys, 0);
    ASSERT_EQ(typed.text.size(), expected.size());
    int wrong = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (typed.text[i] == expected[i]) continue;
        ++wrong;
        ADD_FAILURE() << "character " << i << ": U+" << std::hex << std::uppercase << unsigned(expected[i])
                      << " arrived as U+" << unsigned(typed.text[i]);
    }
    std::cout << "[ layout   ] " << c << ": " << reachable.size() << " one-chord characters, "
              << expected.size() - wrong << " of " << text.size() << " test characters typed exactly, " << wrong
              << " wrong\n";
}

std::string layoutName(const ::testing::TestParamInfo<LayoutCase>& param) {
    return std::string(param.param.layout) + (*param.param.variant ? std::string("_") + param.param.variant : "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutRoundTrip, ::testing::ValuesIn(kLayouts), layoutName);

}  // namespace
}  // namespace morvala
