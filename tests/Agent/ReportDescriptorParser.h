#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Value.h"

namespace morvala::test {

// An independent reading of a HID report descriptor (HID 1.11 section 6.2.2), short items only,
// kept apart from anything the agent uses so that a fault in one is not repeated in the other.
struct ReportField {
    enum Kind { kInput, kOutput, kFeature };
    Kind kind;
    std::uint8_t reportID;
    unsigned bitOffset;  // from the first bit after the report ID
    unsigned size;
    unsigned count;
    std::uint32_t flags;  // main item data: bit 0 constant, bit 1 variable, bit 2 relative
    std::uint16_t usagePage;
    std::vector<std::uint32_t> usages;  // explicit usages, in order
    std::optional<std::uint32_t> usageMinimum, usageMaximum;
    std::int32_t logicalMinimum;
    std::int32_t logicalMaximum;

    bool constant() const { return flags & 0x1; }
    bool variable() const { return flags & 0x2; }
};

struct Collection {
    std::uint8_t type;  // 0x01 application
    std::uint16_t usagePage;
    std::uint32_t usage;
};

struct ParsedDescriptor {
    std::vector<ReportField> fields;
    std::vector<Collection> collections;
    std::string error;  // empty when the descriptor parsed cleanly
};

ParsedDescriptor parseReportDescriptor(const Data& bytes);

// The value of each input field of one report, as a host would read it: for variable fields one
// entry per usage (0 or 1 for bits), for array fields the usage each slot names.
struct DecodedUsage {
    std::uint16_t page;
    std::uint32_t usage;
    std::int64_t value;
    bool operator==(const DecodedUsage&) const = default;
};
std::vector<DecodedUsage> decodeInputReport(const ParsedDescriptor& descriptor, std::uint8_t reportID, const Data& payload);

}  // namespace morvala::test
