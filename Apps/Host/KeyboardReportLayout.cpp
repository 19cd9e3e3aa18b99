#include "Apps/Host/KeyboardReportLayout.h"

#include <map>

namespace morvala::host {

namespace {

constexpr std::uint16_t kPageKeyboard = 0x07;

unsigned bitsAt(const Data& payload, unsigned offset, unsigned size) {
    unsigned value = 0;
    for (unsigned i = 0; i < size; ++i) {
        const unsigned bit = offset + i;
        if (bit / 8 < payload.size() && (payload[bit / 8] >> (bit % 8) & 1)) value |= 1u << i;
    }
    return value;
}

Array sequence(const Value& element) { return element["sequence"].arrayValue(); }

}  // namespace

std::uint8_t KeyboardReportLayout::modifiers(const Data& payload) const {
    return static_cast<std::uint8_t>(bitsAt(payload, modifierBitOffset, 8));
}

std::array<std::uint8_t, 6> KeyboardReportLayout::keys(const Data& payload) const {
    std::array<std::uint8_t, 6> out{};
    for (unsigned i = 0; i < keyCount && i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(bitsAt(payload, keysBitOffset + 8 * i, 8));
    return out;
}

KeyboardLayoutResult keyboardReportLayout(const Data& descriptor) {
    std::uint16_t usagePage = 0;
    unsigned reportSize = 0, reportCount = 0;
    std::uint8_t reportID = 0;
    std::int64_t usageMinimum = -1;  // none
    std::map<std::uint8_t, unsigned> inputBits;  // by report ID
    std::optional<KeyboardReportLayout> modifiers, keys;

    for (std::size_t at = 0; at < descriptor.size();) {
        const std::uint8_t prefix = descriptor[at++];
        if (prefix == 0xFE) return {std::nullopt, "the report descriptor has a long item"};
        const unsigned length = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
        if (at + length > descriptor.size()) return {std::nullopt, "the report descriptor ends inside an item"};
        std::uint32_t data = 0;
        for (unsigned i = 0; i < length; ++i) data |= std::uint32_t{descriptor[at + i]} << (8 * i);
        at += length;
        const unsigned type = (prefix >> 2) & 0x3, tag = prefix >> 4;
        if (type == 1) {
            if (tag == 0x0) usagePage = static_cast<std::uint16_t>(data);
            else if (tag == 0x7) reportSize = data;
            else if (tag == 0x8) reportID = static_cast<std::uint8_t>(data);
            else if (tag == 0x9) reportCount = data;
        } else if (type == 2 && tag == 0x1) {
            usageMinimum = data;
        } else if (type == 0) {
            if (tag == 0x8) {  // Input
                unsigned& offset = inputBits[reportID];
                const bool constant = data & 0x1, variable = data & 0x2;
                if (!constant && usagePage == kPageKeyboard) {
                    if (variable && reportSize == 1 && reportCount == 8 && usageMinimum == 0xE0 && !modifiers) {
                        modifiers = KeyboardReportLayout{reportID, offset, 0, 0};
                    } else if (!variable && reportSize == 8 && !keys) {
                        keys = KeyboardReportLayout{reportID, 0, offset, reportCount};
                    }
                }
                offset += reportSize * reportCount;
            }
            usageMinimum = -1;  // locals end with each main item
        }
    }
    if (!modifiers || !keys || modifiers->reportID != keys->reportID) {
        return {std::nullopt, "the report descriptor has no keyboard input report"};
    }
    return {KeyboardReportLayout{modifiers->reportID, modifiers->modifierBitOffset, keys->keysBitOffset, keys->keyCount}, ""};
}

Data reportDescriptorOfRecord(const Value& record) {
    for (const Value& descriptor : sequence(record["0x0206"])) {
        const Array entry = sequence(descriptor);
        if (entry.size() == 2 && entry[0]["uint8"].integerValue() == 0x22) return entry[1]["bytes"].dataValue();
    }
    return {};
}

bool isHIDRecord(const Value& record) {
    for (const Value& serviceClass : sequence(record["0x0001"])) {
        if (serviceClass["uuid16"].integerValue() == 0x1124) return true;
    }
    return false;
}

}  // namespace morvala::host
