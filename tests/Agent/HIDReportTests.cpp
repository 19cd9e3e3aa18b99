/*
 * Checks the translations behind a keyboard report against literal tables: key codes to usages,
 * event flags and layout combinations to a modifier byte, and the ten-byte frame that carries
 * both. Those are free functions and need no setup. The rule for which usages may carry modifiers
 * belongs to InputController, so the last test builds one on a simulated dispatch with test ports.
 */
#include "Agent/HIDReport.h"

#include <gtest/gtest.h>

#include "Agent/InputController.h"
#include "Platform/Sim/SimDispatch.h"
#include "tests/Support/InputControllerPorts.h"

namespace morvala::hid {
namespace {

TEST(HIDReport, BuildsTheTenByteBootKeyboardFrame) {
    // The modifier byte lands at index 2 and the usage at index 4; index 3 and the five bytes
    // after the usage stay zero.
    EXPECT_EQ(makeReport(0x02, 0x04), (Report{0xA1, 0x01, 0x02, 0x00, 0x04, 0, 0, 0, 0, 0}));
    EXPECT_EQ(kAllReleasedReport, (Report{0xA1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(kLayoutSwitchReport, (Report{0xA1, 0x01, 0x80, 0x00, 0x2C, 0, 0, 0, 0, 0}));
}

TEST(HIDReport, KeyCodesMapToUsages) {
    // Two results mean that there is nothing to send: 0x00 for a key inside the table without a
    // usage, and 0xFF for a code past its last index, 0x7F. Callers must tell both from a real
    // usage.
    const std::pair<std::uint16_t, std::uint8_t> cases[] = {
        {0x00, 0x04},  // A
        {0x0B, 0x05},  // B
        {0x10, 0x1C},  // Y
        {0x24, 0x28},  // Return
        {0x33, 0x2A},  // Delete is Backspace
        {0x36, 0xE7},  // right Command
        {0x3F, 0x00},  // Function has no usage
        {0x48, 0x00},  // volume keys have none either
        {0x4A, 0x00},
        {0x44, 0x6D},  // an unnamed key that reports F18 ...
        {0x4F, 0x6D},  // ... as F18 itself does
        {0x7E, 0x52},  // up arrow
        {0x7F, 0x66},  // last entry: Power
        {0x80, 0xFF},  // beyond the table
        {0xFFFF, 0xFF},
    };
    for (auto [keyCode, usage] : cases) EXPECT_EQ(keyCodeToUsage(keyCode), usage) << "key code " << keyCode;
}

TEST(HIDReport, EventFlagsMapBitByBitAndIgnoreEverythingElse) {
    // Only the low, side-specific bits count, and they combine by OR: 0x0002 gives 0x02 and 0x0040
    // gives 0x40, together 0x42. The last row sets all eight of them, 0x207F, plus every higher
    // bit, and still yields exactly 0xFF.
    const std::pair<std::uint64_t, std::uint8_t> cases[] = {
        {0x0100, 0x00},           // the non-coalesced bit
        {0x10000, 0x00},          // Caps Lock
        {0x0002 | 0x0040, 0x42},  // left Shift, right Option
        {0x0001, 0x01}, {0x0004, 0x20}, {0x0008, 0x08}, {0x0010, 0x80}, {0x0020, 0x04}, {0x2000, 0x10},
        {0x120000 | 0x0008 | 0x0002, 0x0A},  // device-independent Command+Shift bits add nothing
        {0xFFFFFFFFFFFF0000ull | 0x203F | 0x40, 0xFF},
    };
    for (auto [flags, modifiers] : cases) EXPECT_EQ(modifiersFromEventFlags(flags), modifiers) << "flags " << flags;
}

TEST(HIDReport, LayoutCombinationsTranslateWithoutCapsLock) {
    // The combination uses another bit order than the report: 0x0A is 0x02 and 0x08, which become
    // 0x02 and 0x04, so 0x06. Bit 0x04 is dropped, and no input bit yields 0x80, hence 0x7F for
    // 0xFF.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0x00, 0x00}, {0x01, 0x08}, {0x02, 0x02}, {0x04, 0x00}, {0x0A, 0x06},
        {0x10, 0x01}, {0x20, 0x20}, {0x40, 0x40}, {0x80, 0x10}, {0xFF, 0x7F},
    };
    for (auto [combination, modifiers] : cases) EXPECT_EQ(modifiersFromLayoutCombination(combination), modifiers);
}

TEST(HIDReport, OnlySomeUsagesCarryModifiers) {
    sim::SimDispatch dispatch;
    test::InputControllerPorts ports;
    InputController controller{ports.parts(dispatch)};
    // The rows sit on both sides of the places where the answer changes, such as 0x28 and 0x29 or
    // 0x64 and 0x65, so a range that is off by one fails here.
    const std::pair<std::uint8_t, bool> cases[] = {
        {0x00, false}, {0x03, false}, {0x04, true}, {0x28, true}, {0x29, false}, {0x2A, false}, {0x2B, true},
        {0x38, true},  {0x39, false}, {0x45, false}, {0x49, false}, {0x4A, true}, {0x63, true}, {0x64, true},
        {0x65, false}, {0x67, false}, {0x84, false}, {0x85, true}, {0x86, true}, {0x87, true}, {0x88, false},
        {0x89, true}, {0x8A, false}, {0xE0, false}, {0xFF, false},
    };
    // Without the cast the stream would print the byte as a character instead of a number.
    for (auto [usage, carries] : cases) EXPECT_EQ(controller.wmodFromKeyCode(usage), carries) << "usage " << int(usage);
}

}  // namespace
}  // namespace morvala::hid
