#include "Platform/Linux/X11/EvdevKeyCodes.h"

#include <gtest/gtest.h>

#include <set>

#include "Agent/HIDReport.h"

namespace morvala {
namespace {

TEST(EvdevKeyCodes, KeysMapByPositionBothWays) {
    struct Case {
        std::uint32_t evdev;
        std::uint16_t mac;
    };
    const Case cases[] = {
        {30, 0x00},   // KEY_A
        {21, 0x10},   // KEY_Y: where a QWERTZ keyboard has Z
        {86, 0x0A},   // KEY_102ND: the ISO key next to left Shift
        {14, 0x33},   // KEY_BACKSPACE is the Mac's Delete
        {111, 0x75},  // KEY_DELETE is forward delete
        {110, 0x72},  // KEY_INSERT sits where Help does
        {125, 0x37},  // KEY_LEFTMETA is Command
        {100, 0x3D},  // KEY_RIGHTALT is right Option
        {103, 0x7E},  // KEY_UP
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lnx::macKeyCodeFromEvdev(c.evdev), c.mac) << c.evdev;
        EXPECT_EQ(lnx::evdevFromMacKeyCode(c.mac), c.evdev) << c.mac;
        EXPECT_EQ(lnx::macKeyCodeFromXKeyCode(c.evdev + 8), c.mac) << c.evdev;
        EXPECT_EQ(lnx::xKeyCodeFromMacKeyCode(c.mac), c.evdev + 8) << c.mac;
    }
}

TEST(EvdevKeyCodes, KeysWithoutACounterpartHaveNone) {
    EXPECT_EQ(lnx::macKeyCodeFromEvdev(0x2FF), std::nullopt);
    EXPECT_EQ(lnx::macKeyCodeFromXKeyCode(0), std::nullopt);
    EXPECT_EQ(lnx::macKeyCodeFromXKeyCode(7), std::nullopt);
    EXPECT_EQ(lnx::evdevFromMacKeyCode(0x44), std::nullopt);  // no key of its own
    EXPECT_EQ(lnx::xKeyCodeFromMacKeyCode(0x80), std::nullopt);
}

TEST(EvdevKeyCodes, EachKeyOnceAndEveryMacKeyInTheUsageTable) {
    std::set<std::uint32_t> evdev;
    std::set<std::uint16_t> mac;
    for (const auto& k : lnx::evdevMacKeys()) {
        EXPECT_TRUE(evdev.insert(k.evdev).second) << "evdev " << k.evdev << " twice";
        EXPECT_TRUE(mac.insert(k.mac).second) << "mac " << k.mac << " twice";
        EXPECT_LT(k.mac, 0x80) << k.evdev;
        const bool hasUsage = hid::keyCodeToUsage(k.mac) != hid::kNoUsage;
        const bool volumeKey = k.mac >= 0x48 && k.mac <= 0x4A;  // keys the device gets no usage for
        EXPECT_TRUE(hasUsage || volumeKey) << "mac " << k.mac;
    }
}

}  // namespace
}  // namespace morvala
