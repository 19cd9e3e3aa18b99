#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Value.h"

namespace morvala::host {

// Where a keyboard's input report keeps its modifier bits and its key array, as its report
// descriptor says (HID 1.11 6.2.2, short items).
struct KeyboardReportLayout {
    std::uint8_t reportID = 0;     // 0 when the descriptor numbers no reports
    unsigned modifierBitOffset = 0;  // eight one-bit fields, left Control first
    unsigned keysBitOffset = 0;      // key array of 8-bit slots
    unsigned keyCount = 0;

    // The modifier byte and up to six key slots of one report's payload (after the report ID).
    std::uint8_t modifiers(const Data& payload) const;
    std::array<std::uint8_t, 6> keys(const Data& payload) const;
};

// The keyboard report of a descriptor; an error sentence when it has none or does not parse.
struct KeyboardLayoutResult {
    std::optional<KeyboardReportLayout> layout;
    std::string error;
};
KeyboardLayoutResult keyboardReportLayout(const Data& descriptor);

// Where a Consumer Control report keeps its slots: an array of Consumer page usages, each slot
// the usage's index from the usage minimum.
struct ConsumerReportLayout {
    std::uint8_t reportID = 0;
    unsigned slotsBitOffset = 0;
    unsigned slotSize = 0;  // bits
    unsigned slotCount = 0;
    std::uint16_t usageMinimum = 0;
    std::int32_t logicalMinimum = 0;

    // The usages in one report's payload (after the report ID); empty slots left out.
    std::vector<std::uint16_t> usages(const Data& payload) const;
};

// The input array of the descriptor's Consumer Control application collection (Consumer page,
// usage Consumer Control); nullopt when it has none, or does not parse.
std::optional<ConsumerReportLayout> consumerReportLayout(const Data& descriptor);

// The report descriptor of a HID service record in the service dictionary form; empty when the
// record has none.
Data reportDescriptorOfRecord(const Value& record);
// Whether the record's service classes include Human Interface Device (0x1124).
bool isHIDRecord(const Value& record);

}  // namespace morvala::host
