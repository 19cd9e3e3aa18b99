// morvala-host's own parts: finding the keyboard report in a descriptor, and its command line.
#include <gtest/gtest.h>

#include <algorithm>

#include "Apps/Host/KeyboardReportLayout.h"
#include "tests/Support/ChildProcess.h"

namespace morvala::host {
namespace {

// HID 1.11 appendix B.1, the boot keyboard, without report IDs.
const Data kBootKeyboard = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75,
                            0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08,
                            0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15,
                            0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

TEST(KeyboardReportLayout, FindsTheModifierBitsAndTheKeyArray) {
    const auto boot = keyboardReportLayout(kBootKeyboard);
    ASSERT_TRUE(boot.layout) << boot.error;
    EXPECT_EQ(boot.layout->reportID, 0);
    EXPECT_EQ(boot.layout->modifierBitOffset, 0u);
    EXPECT_EQ(boot.layout->keysBitOffset, 16u);
    EXPECT_EQ(boot.layout->keyCount, 6u);
    const Data payload = {0x22, 0x00, 0x04, 0x05, 0, 0, 0, 0};
    EXPECT_EQ(boot.layout->modifiers(payload), 0x22);
    EXPECT_EQ(boot.layout->keys(payload), (std::array<std::uint8_t, 6>{0x04, 0x05, 0, 0, 0, 0}));

    // The same behind a report ID, with a consumer report before it.
    const Data consumer = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0, 0x85, 0x03};
    Data numbered(consumer.size() + kBootKeyboard.size());
    std::copy(kBootKeyboard.begin(), kBootKeyboard.end(), std::copy(consumer.begin(), consumer.end(), numbered.begin()));
    const auto withID = keyboardReportLayout(numbered);
    ASSERT_TRUE(withID.layout) << withID.error;
    EXPECT_EQ(withID.layout->reportID, 3);
    EXPECT_EQ(withID.layout->keysBitOffset, 16u);
}

TEST(KeyboardReportLayout, SaysWhatIsWrongWithADescriptorThatHasNoKeyboard) {
    const struct {
        Data bytes;
        const char* error;
    } kCases[] = {
        {{0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0xC0},
         "the report descriptor has no keyboard input report"},  // a mouse
        {Data(kBootKeyboard.begin(), kBootKeyboard.begin() + 9), "the report descriptor ends inside an item"},
        {{0xFE, 0x02, 0x00}, "the report descriptor has a long item"},
        {{}, "the report descriptor has no keyboard input report"},
    };
    for (const auto& c : kCases) {
        const auto result = keyboardReportLayout(c.bytes);
        EXPECT_FALSE(result.layout);
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(HostCommandLine, RefusesBadUsageWithStatusTwo) {
    const std::vector<std::vector<std::string>> kCases = {
        {"--keyboard", "not-an-address"}, {"--send", "7"}, {"--drop", "everything", "--after", "3"}, {"--drop", "link"},
        {"--layout", "no-such-layout", "--keyboard", "02-00-00-00-00-01"}, {"--bogus"}, {"--timeout"},
    };
    for (const auto& arguments : kCases) {
        test::ChildProcess host(MORVALA_HOST, arguments);
        EXPECT_EQ(host.waitForExit(), 2) << testing::PrintToString(arguments);
    }
    test::ChildProcess help(MORVALA_HOST, {"--help"});
    EXPECT_EQ(help.readLine(), "Usage: morvala-host [OPTION]...");
    EXPECT_EQ(help.waitForExit(), 0);
}

TEST(HostCommandLine, AKeyboardThatIsNotThereIsAFailure) {
    test::ChildProcess host(MORVALA_HOST, {"--raw", "--keyboard", "02-00-00-00-00-77", "--address", "02-00-00-00-00-78"});
    EXPECT_EQ(host.waitForExit(), 1);
}

}  // namespace
}  // namespace morvala::host
