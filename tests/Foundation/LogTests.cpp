#include "Foundation/Log.h"

#include <gtest/gtest.h>

#include "tests/Support/LogCapture.h"

namespace morvala {
namespace {

TEST(Log, FormatsPrintfConversionsObjectsAndUtf16Units) {
    struct Case {
        std::string expected;
        std::string actual;
    };
    // Under %x the same bits print alike as unsigned or as negative int, and a conversion without
    // an argument leaves nothing in the text.
    const Case cases[] = {
        {"Got Incomming Connection: 17", Log::format("Got Incomming Connection: %d", {std::uint16_t{17}})},
        {"Failed to connect to Phone (0xe00002bc)", Log::format("Failed to connect to %@ (0x%x)", {"Phone", 0xe00002bc})},
        {"Failed to set class of device: 0xe00002bc", Log::format("Failed to set class of device: 0x%x", {static_cast<int>(0xe00002bc)})},
        {"Strange code of unichar 'a': 0x80", Log::format("Strange code of unichar '%C': 0x%x", {char16_t{'a'}, std::uint16_t{0x80}})},
        {"common: '\xe2\x80\x94' (0x2014) -> '-' (0x2d)",
         Log::format("common: '%C' (0x%x) -> '%C' (0x%x)", {char16_t{0x2014}, 0x2014, char16_t{'-'}, '-'})},
        {"Completed open of HID Interrupt channel (aa-bb)",
         Log::format("%s open of HID %s channel (%@)", {"Completed", "Interrupt", Value("aa-bb")})},
        {"100% done", Log::format("%d%% done", {100})},
        {"count=2 ratio=0.50", Log::format("count=%lu ratio=%.2f", {2ul, 0.5})},
        {"missing: ", Log::format("missing: %@", {})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// A request or a name from outside can be of any length: the line is cut, never inside a
// character, and says how much it left out.
TEST(Log, ALineLongerThanFourKibibytesIsCutAtACharactersStart) {
    const std::string fits(4096, 'a');
    EXPECT_EQ(Log::format("%@", {fits}), fits);
    const std::string straddling = std::string(4095, 'a') + "\xc3\xa9" + std::string(5000, 'b');
    EXPECT_EQ(Log::format("%@", {straddling}), std::string(4095, 'a') + "\xe2\x80\xa6 (5002 bytes more)");
}

TEST(Log, DescribesValuesWithTheirDescription) {
    EXPECT_EQ(Log::format("%@: %@", {"key", Value(Dictionary{{"new", Value(1)}})}), "key: {\n    new = 1;\n}");
}

TEST(Log, DebugLinesAreDroppedUnlessEnabled) {
    {
        test::LogCapture capture;
        Log::debug("secret %C", char16_t{'p'});
        Log::info("plain");
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"plain"});
    }
    // The true argument turns debug lines on; the first capture has ended with its block, so the
    // two do not overlap.
    test::LogCapture capture(true);
    Log::debug("secret %C", char16_t{'p'});
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"secret p"});
}

TEST(LogDeathTest, AssertionNamesConditionAndSource) {
    // The pattern wants the source before the condition.
    EXPECT_DEATH(MORVALA_ASSERT(false, "self.device != nil", "Agent/Input"), "Agent/Input.*self.device != nil");
}

}  // namespace
}  // namespace morvala
