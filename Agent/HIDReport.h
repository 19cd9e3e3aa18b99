#pragma once

#include <array>
#include <cstddef>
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

// The Consumer Control report: the media and system keys held, as two 16-bit slots of HID
// Consumer page usages (little-endian), behind DATA|Input and report ID 2. Slots are filled in
// the order the keys went down; an empty slot is 0.
using ConsumerReport = std::array<std::uint8_t, 6>;
constexpr std::uint8_t kConsumerReportID = 0x02;
constexpr std::size_t kConsumerSlots = 2;

constexpr ConsumerReport makeConsumerReport(std::uint16_t first, std::uint16_t second = 0) {
    return {kTransactionDataInput,
            kConsumerReportID,
            static_cast<std::uint8_t>(first & 0xFF),
            static_cast<std::uint8_t>(first >> 8),
            static_cast<std::uint8_t>(second & 0xFF),
            static_cast<std::uint8_t>(second >> 8)};
}

constexpr ConsumerReport kConsumerReleasedReport = makeConsumerReport(0);

// The consumer keys held now: a value small enough to be read and replaced atomically (aligned
// as a word, so that every compiler does that without a lock or libatomic). A press takes the
// first free slot; with both taken, the older key gives way to it.
class alignas(std::uint32_t) ConsumerKeys {
public:
    constexpr ConsumerKeys() = default;
    constexpr ConsumerKeys(std::uint16_t first, std::uint16_t second) : slots_{first, second} {}

    ConsumerKeys pressed(std::uint16_t usage) const;
    ConsumerKeys released(std::uint16_t usage) const;
    bool empty() const { return slots_[0] == 0 && slots_[1] == 0; }
    ConsumerReport report() const { return makeConsumerReport(slots_[0], slots_[1]); }
    bool operator==(const ConsumerKeys&) const = default;

private:
    std::array<std::uint16_t, kConsumerSlots> slots_{};
};

// Mac virtual key code to HID Keyboard/Keypad usage; 0xFF above 0x7F.
std::uint8_t keyCodeToUsage(std::uint16_t keyCode);

// Device-dependent modifier bits of an event's flags (low 16 bits) to the report's modifier byte.
std::uint8_t modifiersFromEventFlags(std::uint64_t flags);

// Modifier combination index of the key-layout format to the report's modifier byte.
std::uint8_t modifiersFromLayoutCombination(std::uint8_t combination);

// Whether a press of this usage carries the modifier byte.
bool usageCarriesModifiers(std::uint8_t usage);

}  // namespace morvala::hid
