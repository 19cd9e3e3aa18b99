#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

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

// The report descriptor of a HID service record in the service dictionary form; empty when the
// record has none.
Data reportDescriptorOfRecord(const Value& record);
// Whether the record's service classes include Human Interface Device (0x1124).
bool isHIDRecord(const Value& record);

}  // namespace morvala::host
