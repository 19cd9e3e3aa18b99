/*
 * Checks the parsing and writing of Bluetooth addresses: parseAddress takes several spellings to
 * one value, from which the stored, BlueZ and object path forms are made, and adapterIndex reads
 * the controller's number from its path. Input that does not fit gives an empty optional.
 */
#include <gtest/gtest.h>

#include "Platform/Linux/BlueZ/BlueZAddress.h"

namespace morvala::lnx {
namespace {

TEST(BlueZAddress, EverySpellingOfOneAddressIsTheSameDevice) {
    for (const char* text : {"00-1b-dc-0a-0b-0c", "00:1B:DC:0A:0B:0C", "00:1b:Dc:0a-0B:0c"}) {
        const auto address = parseAddress(text);
        ASSERT_TRUE(address.has_value()) << text;
        EXPECT_EQ(address->b[0], 0x0C) << "the kernel keeps the least significant byte first";
        EXPECT_EQ(storedAddress(*address), "00-1b-dc-0a-0b-0c");
        EXPECT_EQ(bluezAddress(*address), "00:1B:DC:0A:0B:0C");
        EXPECT_EQ(devicePath("/org/bluez/hci0", *address), "/org/bluez/hci0/dev_00_1B_DC_0A_0B_0C");
    }
}

TEST(BlueZAddress, TextThatIsNoAddressIsRefused) {
    // The last text has the 17 characters of a written address but no separators, so length alone
    // must not let it pass.
    for (const char* text : {"", "AA", "00-1b-dc-0a-0b", "00-1b-dc-0a-0b-0c-0d", "00-1b-dc-0a-0b-0g", "00.1b.dc.0a.0b.0c", "001bdc0a0b0c00000"}) {
        EXPECT_FALSE(parseAddress(text).has_value()) << text;
    }
}

TEST(BlueZAddress, ControllerIndexComesFromTheAdapterPath) {
    EXPECT_EQ(adapterIndex("/org/bluez/hci0"), std::optional<std::uint16_t>(0));
    EXPECT_EQ(adapterIndex("/org/bluez/hci12"), std::optional<std::uint16_t>(12));
    // 99999 is beyond the 65535 that the 16-bit index can hold, and a device path goes on after
    // the number.
    for (const char* path : {"/org/bluez", "/org/bluez/hci", "/org/bluez/hciX", "/org/bluez/hci0/dev_00_1B_DC_0A_0B_0C", "/org/bluez/hci99999"}) {
        EXPECT_FALSE(adapterIndex(path).has_value()) << path;
    }
}

}  // namespace
}  // namespace morvala::lnx
