// morvala-host's own parts: finding the keyboard report in a descriptor, and its command line.
#include <gtest/gtest.h>

#include <algorithm>

#include "Apps/Host/HidConsumerDecoder.h"
#include "Apps/Host/KeyboardReportLayout.h"
#include "tests/Support/AgentResources.h"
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
    // Zero stands for a descriptor that numbers no reports.
    EXPECT_EQ(boot.layout->reportID, 0);
    EXPECT_EQ(boot.layout->modifierBitOffset, 0u);
    // Eight one-bit modifiers and one constant byte come first, 8 + 8 = 16 bits. The LED bits
    // declared between them and the keys belong to the output report and do not count.
    EXPECT_EQ(boot.layout->keysBitOffset, 16u);
    EXPECT_EQ(boot.layout->keyCount, 6u);
    // Byte 0 holds the modifiers, where 0x22 sets bits 1 and 5, the two Shift keys. Byte 1 is the
    // padding, and the six keys start at byte 2.
    const Data payload = {0x22, 0x00, 0x04, 0x05, 0, 0, 0, 0};
    EXPECT_EQ(boot.layout->modifiers(payload), 0x22);
    EXPECT_EQ(boot.layout->keys(payload), (std::array<std::uint8_t, 6>{0x04, 0x05, 0, 0, 0, 0}));

    // The same behind a report ID, with a consumer report before it.
    const Data consumer = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0, 0x85, 0x03};
    // Sized in advance because std::copy writes over existing elements. The inner copy returns the
    // position after the consumer part, which is where the outer one puts the keyboard.
    Data numbered(consumer.size() + kBootKeyboard.size());
    std::copy(kBootKeyboard.begin(), kBootKeyboard.end(), std::copy(consumer.begin(), consumer.end(), numbered.begin()));
    const auto withID = keyboardReportLayout(numbered);
    ASSERT_TRUE(withID.layout) << withID.error;
    EXPECT_EQ(withID.layout->reportID, 3);
    // Offsets start anew for each report and leave out the ID byte: still 16, not 24 with the ID
    // or 32 with the consumer report's 16 bits added.
    EXPECT_EQ(withID.layout->keysBitOffset, 16u);
}

TEST(ConsumerReportLayout, FindsTheAgentsConsumerControlReportByItsCollection) {
    // Uses the record the agent publishes, so a change to its descriptor that the host could no
    // longer read fails here.
    const Data published = reportDescriptorOfRecord(test::agentResource("HIDService.plist"));
    const auto keyboard = keyboardReportLayout(published);
    ASSERT_TRUE(keyboard.layout) << keyboard.error;
    EXPECT_EQ(keyboard.layout->reportID, 1);
    const auto consumer = consumerReportLayout(published);
    ASSERT_TRUE(consumer);
    EXPECT_EQ(consumer->reportID, 2);
    EXPECT_EQ(consumer->slotsBitOffset, 0u);
    EXPECT_EQ(consumer->slotSize, 16u);
    EXPECT_EQ(consumer->slotCount, 2u);
    // Slots are 16 bits, low byte first: 0x23, 0x02 is usage 0x223.
    EXPECT_EQ(consumer->usages({0xE9, 0x00, 0x23, 0x02}), (std::vector<std::uint16_t>{0x0E9, 0x223}));
    // An empty slot is skipped and does not end the list, so a usage in the second slot is still
    // found.
    EXPECT_EQ(consumer->usages({0x00, 0x00, 0xCD, 0x00}), (std::vector<std::uint16_t>{0x0CD}));
    EXPECT_EQ(consumer->usages({0x00, 0x00, 0x00, 0x00}), std::vector<std::uint16_t>{});
    EXPECT_EQ(consumer->usages({0xE2, 0x00, 0xE9}), std::vector<std::uint16_t>{0x0E2}) << "a slot cut short is no slot";

    // A descriptor that promises four thousand million slots costs what the report holds.
    ConsumerReportLayout promising = *consumer;
    promising.slotCount = 0xFFFFFFFF;
    // Four bytes hold two slots of 16 bits, so reading has to stop at the end of the payload and
    // not at slotCount.
    EXPECT_EQ(promising.usages({0xCD, 0x00, 0x24, 0x02}), (std::vector<std::uint16_t>{0x0CD, 0x224}));
}

TEST(ConsumerReportLayout, IsOnlyAConsumerArrayInsideAConsumerControlCollection) {
    // One slot of 8 bits with logical values 1 to 16 for usages 1 to 16. A value selects the usage
    // by its distance from the logical minimum: 3 is two above 1, which gives usage 1 + 2 = 3.
    const Data slotsInside = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x05, 0x15, 0x01, 0x25, 0x10, 0x19, 0x01, 0x29, 0x10,
                              0x75, 0x08, 0x95, 0x01, 0x81, 0x00, 0xC0};
    const auto found = consumerReportLayout(slotsInside);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->reportID, 5);
    EXPECT_EQ(found->usages({0x00}), std::vector<std::uint16_t>{}) << "below the logical minimum: no usage";
    EXPECT_EQ(found->usages({0x03}), std::vector<std::uint16_t>{0x03});
    // The same array in a collection of another usage (System Control, 0x80), and the keyboard alone.
    Data system = slotsInside;
    // Byte 3 is the collection's own usage. The array inside stays as it was, so the refusal can
    // only come from the collection.
    system[3] = 0x80;
    EXPECT_FALSE(consumerReportLayout(system));
    EXPECT_FALSE(consumerReportLayout(kBootKeyboard));
}

// Linux's HID input driver gives each media key the key a Linux host's programs see.
TEST(HidConsumerDecoder, MapsTheUsagesAsTheKernelDoes) {
    const struct {
        std::uint16_t usage;
        std::uint32_t evdev;
        const char* name;
    } kKeys[] = {
        {0x0E9, 115, "KEY_VOLUMEUP"},     {0x0EA, 114, "KEY_VOLUMEDOWN"}, {0x0E2, 113, "KEY_MUTE"},
        {0x0CD, 164, "KEY_PLAYPAUSE"},    {0x0B5, 163, "KEY_NEXTSONG"},    {0x0B6, 165, "KEY_PREVIOUSSONG"},
        {0x0B7, 166, "KEY_STOPCD"},       {0x0B8, 161, "KEY_EJECTCD"},     {0x06F, 225, "KEY_BRIGHTNESSUP"},
        {0x070, 224, "KEY_BRIGHTNESSDOWN"}, {0x221, 217, "KEY_SEARCH"},    {0x223, 172, "KEY_HOMEPAGE"},
        {0x224, 158, "KEY_BACK"},         {0x225, 159, "KEY_FORWARD"},     {0x227, 173, "KEY_REFRESH"},
        {0x18A, 155, "KEY_MAIL"},         {0x192, 140, "KEY_CALC"},        {0x196, 150, "KEY_WWW"},
    };
    for (const auto& k : kKeys) {
        const auto key = consumerKeyFromUsage(k.usage);
        // Stops the test before the missing key would be dereferenced below.
        ASSERT_TRUE(key) << k.name;
        EXPECT_EQ(key->evdev, k.evdev) << k.name;
        EXPECT_STREQ(key->name, k.name);
    }
    // Neither the empty usage nor one without a mapping yields a key; callers get nothing instead
    // of a placeholder.
    EXPECT_FALSE(consumerKeyFromUsage(0x000));
    EXPECT_FALSE(consumerKeyFromUsage(0x3FF));
}

TEST(HidConsumerDecoder, TellsTheKeysEachReportPressesAndReleases) {
    // Compares keys by name, so a failed check prints readable names.
    auto names = [](const std::vector<ConsumerKey>& keys) {
        std::vector<std::string> out;
        for (const auto& k : keys) out.push_back(k.name);
        return out;
    };
    using Names = std::vector<std::string>;
    // One decoder for the whole test, because each report lists what is down now and the decoder
    // works out the changes from the report before. The order of the feeds matters.
    HidConsumerDecoder decoder;
    auto change = decoder.feed({0x0E9});
    EXPECT_EQ(names(change.pressed), Names{"KEY_VOLUMEUP"});
    change = decoder.feed({0x0E9, 0x224});
    EXPECT_EQ(names(change.pressed), Names{"KEY_BACK"}) << "a key held stays held";
    EXPECT_EQ(names(change.released), Names{});
    // KEY_BACK moves from the second slot to the first. That is neither a press nor a release, as
    // the slot's position carries no meaning.
    change = decoder.feed({0x224, 0x3FF});
    EXPECT_EQ(names(change.released), Names{"KEY_VOLUMEUP"});
    EXPECT_EQ(names(change.pressed), Names{}) << "a usage without a key presses nothing";
    EXPECT_EQ(names(decoder.held()), Names{"KEY_BACK"});
    change = decoder.feed({});
    // Only KEY_BACK is released; 0x3FF was in the last report too, but it never counted as held.
    EXPECT_EQ(names(change.released), Names{"KEY_BACK"});
    EXPECT_TRUE(decoder.held().empty());
}

// The mouse is well formed and simply lacks a keyboard. Nine bytes of the boot descriptor end
// right after 0x19, whose one data byte is missing. 0xFE is the prefix of a long item. An empty
// descriptor cuts no item short, so it gets the same message as the mouse.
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
    // In turn: a malformed address, half a byte of hex, an unknown thing to drop, a drop without
    // --after, an unknown layout beside a well-formed address, an unknown option, and an option
    // without its value.
    const std::vector<std::vector<std::string>> kCases = {
        {"--keyboard", "not-an-address"}, {"--send", "7"}, {"--drop", "everything", "--after", "3"}, {"--drop", "link"},
        {"--layout", "no-such-layout", "--keyboard", "02-00-00-00-00-01"}, {"--bogus"}, {"--timeout"},
    };
    for (const auto& arguments : kCases) {
        test::ChildProcess host(MORVALA_HOST, arguments);
        // The exit status is optional, so a host that does not exit in time compares unequal to 2
        // and fails.
        EXPECT_EQ(host.waitForExit(), 2) << testing::PrintToString(arguments);
    }
    // Help that was asked for is a success: the usage text with status 0, not 2.
    test::ChildProcess help(MORVALA_HOST, {"--help"});
    EXPECT_EQ(help.readLine(), "Usage: morvala-host [OPTION]...");
    EXPECT_EQ(help.waitForExit(), 0);
}

TEST(HostCommandLine, AKeyboardThatIsNotThereIsAFailure) {
    // Both addresses are well formed, so the command line is accepted and the failure comes from
    // the connection: status 1, as distinct from 2 for bad usage.
    test::ChildProcess host(MORVALA_HOST, {"--raw", "--keyboard", "02-00-00-00-00-77", "--address", "02-00-00-00-00-78"});
    EXPECT_EQ(host.waitForExit(), 1);
}

}  // namespace
}  // namespace morvala::host
