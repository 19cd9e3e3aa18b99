#pragma once

#include <array>
#include <cstdint>

namespace morvala::hid {

// HID 1.11 B.1 boot keyboard report, behind the Bluetooth HID transaction header DATA|Input
// (0xA1) and report ID 1. Only the first key slot is used, but for a level key held with a key.
using Report = std::array<std::uint8_t, 10>;

constexpr std::uint8_t kTransactionDataInput = 0xA1;
constexpr std::uint8_t kReportID = 0x01;
constexpr std::uint8_t kNoUsage = 0x00;
constexpr std::uint8_t kUnknownUsage = 0xFF;  // key codes beyond the table

constexpr Report makeReport(std::uint8_t modifiers, std::uint8_t usage) {
    return {kTransactionDataInput, kReportID, modifiers, 0x00, usage, 0x00, 0x00, 0x00, 0x00, 0x00};
}

// Two keys held, as for a level key and the key it changes.
constexpr Report makeReport(std::uint8_t modifiers, std::uint8_t usage, std::uint8_t secondUsage) {
    return {kTransactionDataInput, kReportID, modifiers, 0x00, usage, secondUsage, 0x00, 0x00, 0x00, 0x00};
}

constexpr Report kAllReleasedReport = makeReport(0x00, kNoUsage);
// Right Command + Space: the common "next input source" combination.
constexpr Report kLayoutSwitchReport = makeReport(0x80, 0x2C);

// Mac virtual key code to HID Keyboard/Keypad usage; 0xFF above 0x7F.
std::uint8_t keyCodeToUsage(std::uint16_t keyCode);

// Device-dependent modifier bits of an event's flags (low 16 bits) to the report's modifier byte.
std::uint8_t modifiersFromEventFlags(std::uint64_t flags);

// Modifier combination index of the key-layout format to the report's modifier byte.
std::uint8_t modifiersFromLayoutCombination(std::uint8_t combination);

// Whether a press of this usage carries the modifier byte.
bool usageCarriesModifiers(std::uint8_t usage);

}  // namespace morvala::hid
