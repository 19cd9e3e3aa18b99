/*
 * Turns a HID report descriptor into bit positions once, so that reading each report afterwards is
 * plain bit extraction. The descriptor is taken from a service record, one shared walk hands its
 * Input items to a callback, and the keyboard and consumer searches each keep the items that fit
 * their pattern. The layouts they return then read payloads, which must begin after the report ID
 * because offsets are counted from there.
 */
#include "Apps/Host/KeyboardReportLayout.h"

#include <algorithm>
#include <functional>
#include <map>

namespace morvala::host {

namespace {

constexpr std::uint16_t kPageKeyboard = 0x07;
constexpr std::uint16_t kPageConsumer = 0x0C;
constexpr std::uint32_t kUsageConsumerControl = 0x01;

// Bits count from the lowest of the first byte and may straddle bytes: offset 4, size 8 takes the
// high half of byte 0 as its low bits and the low half of byte 1 above them. Bits past the
// payload's end read as zero. The size must not exceed the width of unsigned.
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

namespace {

// One Input main item, with what the state of the items before it says about it.
struct InputItem {
    std::uint8_t reportID;
    unsigned bitOffset;  // from the first bit after the report ID
    unsigned size, count;
    bool constant, variable;
    std::uint16_t usagePage;
    std::int64_t usageMinimum;  // -1 for none
    std::int32_t logicalMinimum;
    std::uint16_t applicationPage;  // of the application collection it lies in
    std::uint32_t applicationUsage;
};

// Walks the descriptor's short items and hands on each Input item; an error sentence, or "".
std::string forEachInput(const Data& descriptor, const std::function<void(const InputItem&)>& visit) {
    std::uint16_t usagePage = 0, applicationPage = 0;
    std::uint32_t usage = 0, applicationUsage = 0;
    unsigned reportSize = 0, reportCount = 0, depth = 0;
    std::uint8_t reportID = 0;
    std::int32_t logicalMinimum = 0;
    std::int64_t usageMinimum = -1;  // none
    std::map<std::uint8_t, unsigned> inputBits;  // by report ID
    for (std::size_t at = 0; at < descriptor.size();) {
        const std::uint8_t prefix = descriptor[at++];
        if (prefix == 0xFE) return "the report descriptor has a long item";
        // The prefix packs length, type and tag: 0x75 gives length 1, type 1 (global) and tag 7,
        // so the byte after it is the report size. Length code 3 means four bytes.
        const unsigned length = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
        if (at + length > descriptor.size()) return "the report descriptor ends inside an item";
        std::uint32_t data = 0;
        for (unsigned i = 0; i < length; ++i) data |= std::uint32_t{descriptor[at + i]} << (8 * i);
        at += length;
        const unsigned type = (prefix >> 2) & 0x3, tag = prefix >> 4;
        if (type == 1) {
            if (tag == 0x0) usagePage = static_cast<std::uint16_t>(data);
            else if (tag == 0x1) logicalMinimum = length == 1 ? std::int8_t(data) : length == 2 ? std::int16_t(data) : std::int32_t(data);
            else if (tag == 0x7) reportSize = data;
            else if (tag == 0x8) reportID = static_cast<std::uint8_t>(data);
            else if (tag == 0x9) reportCount = data;
            continue;
        }
        if (type == 2) {
            if (tag == 0x0) usage = data;
            if (tag == 0x1) usageMinimum = data;
            continue;
        }
        if (type != 0) continue;
        if (tag == 0x8) {  // Input
            // Each report ID has its own running offset. Constant padding advances it too, since
            // it takes up room in the report, while Output and Feature items leave it alone.
            unsigned& offset = inputBits[reportID];
            visit({reportID, offset, reportSize, reportCount, (data & 0x1) != 0, (data & 0x2) != 0, usagePage, usageMinimum, logicalMinimum,
                   applicationPage, applicationUsage});
            offset += reportSize * reportCount;
        } else if (tag == 0xA) {  // Collection
            // Nested collections only raise the depth, so the items inside them still belong to
            // the outermost one's page and usage.
            if (depth++ == 0) applicationPage = usagePage, applicationUsage = usage;
        } else if (tag == 0xC && depth > 0) {  // End Collection
            --depth;
        }
        // Collections pass here too, so a usage given ahead of one does not leak into the first
        // Input item inside it. Page, sizes, report ID and logical minimum are globals and stay
        // until set again.
        usage = 0;
        usageMinimum = -1;  // locals end with each main item
    }
    return "";
}

}  // namespace

KeyboardLayoutResult keyboardReportLayout(const Data& descriptor) {
    std::optional<KeyboardReportLayout> modifiers, keys;
    const std::string error = forEachInput(descriptor, [&](const InputItem& item) {
        if (item.constant || item.usagePage != kPageKeyboard) return;
        // The first match of each kind is kept. With eight modifier bits, eight constant bits and
        // six 8-bit slots in one report, the modifiers land at offset 0, the keys at 16, and
        // keyCount is 6.
        if (item.variable && item.size == 1 && item.count == 8 && item.usageMinimum == 0xE0 && !modifiers) {
            modifiers = KeyboardReportLayout{item.reportID, item.bitOffset, 0, 0};
        } else if (!item.variable && item.size == 8 && !keys) {
            keys = KeyboardReportLayout{item.reportID, 0, item.bitOffset, item.count};
        }
    });
    if (!error.empty()) return {std::nullopt, error};
    // Both parts must share a report ID, since the result is read from a single payload.
    if (!modifiers || !keys || modifiers->reportID != keys->reportID) {
        return {std::nullopt, "the report descriptor has no keyboard input report"};
    }
    return {KeyboardReportLayout{modifiers->reportID, modifiers->modifierBitOffset, keys->keysBitOffset, keys->keyCount}, ""};
}

std::vector<std::uint16_t> ConsumerReportLayout::usages(const Data& payload) const {
    std::vector<std::uint16_t> out;
    // A descriptor may promise more slots than a report holds: only those in the payload count.
    const std::uint64_t bits = std::uint64_t{payload.size()} * 8;
    // For two 16-bit slots at offset 0 and a 3-byte payload, the first ends at bit 16 of 24 and is
    // read; the second would end at 32 and stops the loop. The 64-bit sums keep large counts from
    // wrapping past this check.
    for (std::uint64_t i = 0; i < slotCount && slotsBitOffset + std::uint64_t{slotSize} * (i + 1) <= bits; ++i) {
        const std::int64_t value = bitsAt(payload, static_cast<unsigned>(slotsBitOffset + slotSize * i), slotSize);
        const std::int64_t usage = usageMinimum + value - logicalMinimum;
        // With both minimums 0, a slot of 0xE9 is usage 0xE9 and a slot of 0 is skipped. With both
        // at 1, a slot of 0 falls below the logical minimum, while 1 gives usage 1 + 1 - 1 = 1.
        if (value < logicalMinimum || usage <= 0 || usage > 0xFFFF) continue;  // an empty slot
        out.push_back(static_cast<std::uint16_t>(usage));
    }
    return out;
}

std::optional<ConsumerReportLayout> consumerReportLayout(const Data& descriptor) {
    std::optional<ConsumerReportLayout> found;
    forEachInput(descriptor, [&](const InputItem& item) {
        if (found || item.constant || item.variable || item.usagePage != kPageConsumer) return;
        if (item.applicationPage != kPageConsumer || item.applicationUsage != kUsageConsumerControl) return;
        // Zero-width slots would use up no payload and so defeat the length check in usages(); 16
        // bits is as wide as the usages it returns.
        if (item.size == 0 || item.size > 16) return;
        found = ConsumerReportLayout{item.reportID, item.bitOffset, item.size, item.count,
                                     static_cast<std::uint16_t>(std::max<std::int64_t>(item.usageMinimum, 0)), item.logicalMinimum};
    });
    return found;
}

Data reportDescriptorOfRecord(const Value& record) {
    // Attribute 0x0206 is the HID descriptor list, pairs of a type and the descriptor's bytes.
    // Type 0x22 marks a report descriptor, and the first one is taken.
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
