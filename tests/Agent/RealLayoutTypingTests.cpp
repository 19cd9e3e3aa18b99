#include <gtest/gtest.h>

#include "Agent/InputController.h"
#include "Foundation/Utf16.h"
#include "Platform/Linux/X11/XkbInputSources.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimInputSources.h"
#include "tests/Support/AgentResources.h"
#include "tests/Support/InputControllerPorts.h"
#include "tests/Support/KeyboardLink.h"
#include "tests/Support/LogCapture.h"
#include "Apps/Host/HidKeyboardDecoder.h"
#include "Platform/Linux/X11/XkbCompose.h"

namespace morvala {
namespace {

using Pairs = std::vector<test::KeyboardLink::Pair>;

// The agent and the host read one compose table.
constexpr const char* kComposeLocale = "C.UTF-8";

// Text typed on layouts compiled from the system's XKB data, with the agent's own UnicharMaps.plist.
class RealLayoutTyping : public ::testing::Test {
protected:
    RealLayoutTyping() {
        controller.setChannelInt(link.interrupt);
    }
    Pairs typed(const std::string& layout, const std::string& text) {
        sources.current = lnx::XkbInputSource::fromNames(layout);
        EXPECT_TRUE(sources.current) << layout;
        link.host->clearWrites();
        controller.processString(text);
        link.dispatch.advanceSeconds(60);
        return link.reports();
    }

    test::KeyboardLink link;
    sim::SimInputSources sources{link.dispatch};
    sim::SimBundle bundle = test::bundleWithAgentResource("UnicharMaps.plist");
    test::InputControllerPorts ports;
    InputController controller{ports.parts(link.dispatch, {.inputSources = &sources, .bundle = &bundle})};
};

TEST_F(RealLayoutTyping, UsTypesLettersWithShiftAndPlainQuotesForCurlyOnes) {
    EXPECT_EQ(typed("us", "Hi \u201Cyou\u201D"),
              (Pairs{{0x02, 0x0B}, {0x02, 0x00}, {0x00, 0x0C}, {0x00, 0x00}, {0x00, 0x2C}, {0x00, 0x00}, {0x02, 0x34},
                     {0x02, 0x00}, {0x00, 0x1C}, {0x00, 0x00}, {0x00, 0x12}, {0x00, 0x00}, {0x00, 0x18}, {0x00, 0x00},
                     {0x02, 0x34}, {0x02, 0x00}, {0x00, 0x00}}));
}

TEST_F(RealLayoutTyping, DeTypesZOnTheYKeyAndTheAtSignAndLowQuoteWithRightOption) {
    EXPECT_EQ(typed("de", "z@\u201E"),
              (Pairs{{0x00, 0x1C}, {0x00, 0x00}, {0x40, 0x14}, {0x40, 0x00}, {0x40, 0x19}, {0x40, 0x00}, {0x00, 0x00}}));
}

TEST_F(RealLayoutTyping, DeTypesGreaterThanWithShiftOnTheIsoKey) {
    EXPECT_EQ(typed("de", "<>|"),
              (Pairs{{0x00, 0x64}, {0x00, 0x00}, {0x02, 0x64}, {0x02, 0x00}, {0x40, 0x64}, {0x40, 0x00}, {0x00, 0x00}}));
}

TEST_F(RealLayoutTyping, CharactersThatNeedCapsLockAreSkipped) {
    // Capital sharp s is AltGr+Shift+S on "de" only with Caps Lock in xkb's level rules, and
    // capital C cedilla on "fr" needs Caps Lock on the cedilla key.
    test::LogCapture log(true);
    EXPECT_EQ(typed("fr", "\u00C7"), (Pairs{{0x00, 0x00}}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Unable to find keycode for unichar '\u00C7'(0xc7)"}));
}

TEST_F(RealLayoutTyping, RightAltThatIsPlainAltTypesNoThirdLevel) {
    // On "ru" right Alt is Alt_R: the ruble sign of the third level is out of reach.
    EXPECT_EQ(typed("ru", "\u20BD"), (Pairs{{0x00, 0x00}}));
}

TEST_F(RealLayoutTyping, RuTypesCyrillicOnTheLatinKeys) {
    EXPECT_EQ(typed("ru", "\u0444\u042F"), (Pairs{{0x00, 0x04}, {0x00, 0x00}, {0x02, 0x1D}, {0x02, 0x00}, {0x00, 0x00}}));
}

TEST_F(RealLayoutTyping, EachLineEndIsOneReturnOnEveryLayout) {
    const Pairs threeReturns{{0x00, 0x28}, {0x00, 0x00}, {0x00, 0x28}, {0x00, 0x00}, {0x00, 0x28}, {0x00, 0x00}, {0x00, 0x00}};
    for (const char* layout : {"us", "de", "fr", "ru", "es", "it", "br", "bg", "jp"})
        EXPECT_EQ(typed(layout, "\n\r\r\n"), threeReturns) << layout;
}

TEST_F(RealLayoutTyping, ACharacterTheLayoutLacksLogsTheNotFoundLine) {
    test::LogCapture log(true);
    EXPECT_EQ(typed("us", "\u00e9"), (Pairs{{0x00, 0x00}}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Unable to find keycode for unichar '\u00e9'(0xe9)"}));
}

// The accented letters that each layout makes with a dead key and one more key; the host with
// the same layout and compose table reads each as exactly that letter.
TEST_F(RealLayoutTyping, AccentedLettersThatNeedADeadKeyAreTypedAsTheDeadKeyAndTheBaseKey) {
    const struct {
        const char* layout;
        const char* variant;
        std::u16string withDeadKey;
    } kCases[] = {
        {"de", "", u"\u00e9\u00e8\u00ea\u00eb\u00e5\u00e7"}, {"fr", "", u"\u00ea\u00eb\u00e5"},
        {"es", "", u"\u00e9\u00e8\u00ea\u00eb\u00e3\u00e5"}, {"pt", "", u"\u00e9\u00e8\u00ea\u00eb\u00f1\u00e3\u00e5"},
        {"it", "", u"\u00ea\u00eb\u00e3\u00e5"},             {"se", "", u"\u00e9\u00e8\u00ea\u00eb\u00f1\u00e3\u00e7"},
        {"cz", "", u"\u00e8\u00ea\u00eb\u00f1\u00e3\u00e5\u00e7"}, {"pl", "", u"\u00e9\u00e8\u00ea\u00eb\u00f1\u00e3\u00e5\u00e7"},
        {"tr", "", u"\u00e8\u00eb\u00e5"},                   {"us", "intl", u"\u00e8\u00ea\u00eb\u00e3"},
    };
    const std::u16string kLetters = u"\u00e9\u00e8\u00ea\u00eb\u00f1\u00e3\u00e5\u00e7";
    lnx::XkbContext context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    const lnx::XkbComposeTable compose = lnx::composeTableForLocale(context.get(), kComposeLocale);
    for (const auto& c : kCases) {
        const lnx::XkbKeymap keymap = lnx::compileKeymap(context.get(), c.layout, c.variant);
        sources.current = lnx::XkbInputSource::fromNames(c.layout, c.variant, kComposeLocale);
        for (char16_t letter : kLetters) {
            SCOPED_TRACE(std::string(c.layout) + " " + Utf16::toUtf8(std::u16string(1, letter)));
            link.host->clearWrites();
            controller.processString(Utf16::toUtf8(std::u16string(1, letter)));
            link.dispatch.advanceSeconds(2);
            lnx::HidKeyboardDecoder host(keymap.get(), 0, compose.get());
            std::u32string text;
            int presses = 0;
            bool pendingAfterFirst = false;
            for (auto [modifiers, usage] : link.reports()) {
                text += host.feed(static_cast<std::uint8_t>(modifiers), {static_cast<std::uint8_t>(usage), 0, 0, 0, 0, 0});
                if (usage != 0 && ++presses == 1) pendingAfterFirst = host.composePending();
            }
            const bool dead = c.withDeadKey.find(letter) != std::u16string::npos;
            EXPECT_EQ(presses, dead ? 2 : (text.empty() ? 0 : 1));
            EXPECT_EQ(pendingAfterFirst, dead);
            if (dead) {
                EXPECT_EQ(text, std::u32string(1, letter));
            }
            EXPECT_FALSE(host.composePending());
        }
    }
}

// On "de": the circumflex and the grave are their dead keys and space, the acute its dead key
// twice (its dead key and space give an apostrophe), the tilde a chord of its own.
TEST_F(RealLayoutTyping, DeTypesTheSpacingAccents) {
    sources.current = lnx::XkbInputSource::fromNames("de", "", kComposeLocale);
    link.host->clearWrites();
    controller.processString("^`\u00b4~");
    link.dispatch.advanceSeconds(2);
    EXPECT_EQ(link.reports(), (Pairs{{0x00, 0x35}, {0x00, 0x00}, {0x00, 0x2C}, {0x00, 0x00}, {0x02, 0x2E}, {0x02, 0x00},
                                     {0x00, 0x2C}, {0x00, 0x00}, {0x00, 0x2E}, {0x00, 0x00}, {0x00, 0x2E}, {0x00, 0x00},
                                     {0x40, 0x30}, {0x40, 0x00}, {0x00, 0x00}}));
}

// "de(neo)" reaches level three with the # key (and Caps Lock): it is held in the first slot.
TEST_F(RealLayoutTyping, DeNeoHoldsItsLevelKeyWithTheKey) {
    sources.current = lnx::XkbInputSource::fromNames("de", "neo", kComposeLocale);
    link.host->clearWrites();
    controller.processString("[_{");
    link.dispatch.advanceSeconds(2);
    using K = test::KeyboardLink::TwoKeys;
    EXPECT_EQ(link.twoKeyReports(), (std::vector<K>{{0x00, 0x31, 0x00}, {0x00, 0x31, 0x08}, {0x00, 0x00, 0x00},
                                                    {0x00, 0x31, 0x00}, {0x00, 0x31, 0x1A}, {0x00, 0x00, 0x00},
                                                    {0x00, 0x31, 0x00}, {0x00, 0x31, 0x07}, {0x00, 0x00, 0x00},
                                                    {0x00, 0x00, 0x00}}));
}

// A layout compiled without a compose table has no dead-key sequences.
TEST_F(RealLayoutTyping, WithoutAComposeTableADeadKeyLetterIsSkipped) {
    sources.current = lnx::XkbInputSource::fromNames("de", "", std::nullopt);
    controller.processString("\u00e9");
    link.dispatch.advanceSeconds(2);
    EXPECT_EQ(link.reports(), (Pairs{{0x00, 0x00}}));
}

TEST(UnicharMapsResource, MapsSingleUnitsToNonEmptyStrings) {
    const Value maps = test::agentResource("UnicharMaps.plist");
    ASSERT_TRUE(maps.isDictionary());
    for (const auto& [language, table] : maps.dictionaryValue()) {
        ASSERT_TRUE(table.isDictionary()) << language;
        for (const auto& [from, to] : table.dictionaryValue()) {
            EXPECT_EQ(Utf16::length(from), 1u) << language << " " << from;
            EXPECT_TRUE(to.isString() && !to.stringValue().empty()) << language << " " << from;
        }
    }
}

}  // namespace
}  // namespace morvala
