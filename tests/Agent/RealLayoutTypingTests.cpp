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

namespace morvala {
namespace {

using Pairs = std::vector<test::KeyboardLink::Pair>;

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
