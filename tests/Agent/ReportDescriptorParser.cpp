/*
 * Turns the bytes of a HID report descriptor into a list of bit fields and collections, then uses
 * that list to read one input report. The parser walks short items once: global items update a
 * state that carries over from field to field, local items gather usages for the next main item,
 * and an input, output or feature item snapshots both into a field. Bit offsets are counted
 * separately per field kind and report ID. A failure sets the error and returns what was gathered
 * so far, so callers check the error before relying on the fields.
 */
#include "tests/Agent/ReportDescriptorParser.h"

#include <map>

namespace morvala::test {

namespace {

struct Globals {
    std::uint16_t usagePage = 0;
    std::int32_t logicalMinimum = 0;
    std::int32_t logicalMaximum = 0;
    unsigned reportSize = 0;
    unsigned reportCount = 0;
    std::uint8_t reportID = 0;
};

struct Locals {
    std::vector<std::uint32_t> usages;
    std::optional<std::uint32_t> usageMinimum, usageMaximum;
};

// The item's own width decides the sign: 0xFF in one byte is -1, while the two bytes 0xFF 0x00
// give 255. An item without data has raw 0 and yields 0.
std::int32_t signedValue(std::uint32_t raw, unsigned bytes) {
    if (bytes == 1) return static_cast<std::int8_t>(raw);
    if (bytes == 2) return static_cast<std::int16_t>(raw);
    return static_cast<std::int32_t>(raw);
}

}  // namespace

ParsedDescriptor parseReportDescriptor(const Data& bytes) {
    ParsedDescriptor out;
    Globals globals;
    std::vector<Globals> stack;
    Locals locals;
    std::map<std::pair<int, int>, unsigned> offsets;  // (kind, report ID) -> bits used so far
    int depth = 0;

    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::uint8_t prefix = bytes[at++];
        // This test has to precede the decoding below, which would take 0xFE for a two-byte item
        // of the reserved type.
        if (prefix == 0xFE) return out.error = "long item", out;
        // Size code 3 stands for four data bytes; 0, 1 and 2 are literal.
        const unsigned length = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
        if (at + length > bytes.size()) return out.error = "item runs past the end", out;
        std::uint32_t raw = 0;
        // Data is little-endian: 0xFF 0x03 becomes 0x03FF.
        for (unsigned i = 0; i < length; ++i) raw |= std::uint32_t{bytes[at + i]} << (8 * i);
        at += length;
        const unsigned type = (prefix >> 2) & 0x3;
        const unsigned tag = prefix >> 4;

        if (type == 0) {  // main
            if (tag == 0x8 || tag == 0x9 || tag == 0xB) {
                const auto kind = tag == 0x8 ? ReportField::kInput : tag == 0x9 ? ReportField::kOutput : ReportField::kFeature;
                // A first lookup creates the count at 0, and the reference lets the field store
                // its start before the count moves on. Input fields of 8, 8 and 48 bits thus start
                // at 0, 8 and 16.
                unsigned& offset = offsets[{kind, globals.reportID}];
                out.fields.push_back({kind, globals.reportID, offset, globals.reportSize, globals.reportCount, raw, globals.usagePage,
                                      locals.usages, locals.usageMinimum, locals.usageMaximum, globals.logicalMinimum,
                                      globals.logicalMaximum});
                offset += globals.reportSize * globals.reportCount;
            } else if (tag == 0xA) {
                ++depth;
                out.collections.push_back({static_cast<std::uint8_t>(raw), globals.usagePage,
                                           locals.usages.empty() ? 0 : locals.usages.front()});
            } else if (tag == 0xC) {
                if (--depth < 0) return out.error = "end collection without collection", out;
            } else {
                return out.error = "unknown main item", out;
            }
            // Collections consume the local items too; otherwise the usage naming a collection
            // would also head the usages of its first field.
            locals = {};
        } else if (type == 1) {  // global
            switch (tag) {
                case 0x0: globals.usagePage = static_cast<std::uint16_t>(raw); break;
                case 0x1: globals.logicalMinimum = signedValue(raw, length); break;
                case 0x2: globals.logicalMaximum = signedValue(raw, length); break;
                case 0x7: globals.reportSize = raw; break;
                case 0x8:
                    if (raw == 0 || raw > 0xFF) return out.error = "bad report ID", out;
                    globals.reportID = static_cast<std::uint8_t>(raw);
                    break;
                case 0x9: globals.reportCount = raw; break;
                case 0xA: stack.push_back(globals); break;
                case 0xB:
                    if (stack.empty()) return out.error = "pop without push", out;
                    // Restores the report ID with the rest, but not the bit offsets, which live
                    // outside the stack.
                    globals = stack.back();
                    stack.pop_back();
                    break;
                default: break;  // physical extent and units do not change the layout
            }
        } else if (type == 2) {  // local
            if (tag == 0x0) locals.usages.push_back(raw);
            else if (tag == 0x1) locals.usageMinimum = raw;
            else if (tag == 0x2) locals.usageMaximum = raw;
        } else {
            return out.error = "reserved item type", out;
        }
    }
    if (depth != 0) out.error = "unclosed collection";
    return out;
}

std::vector<DecodedUsage> decodeInputReport(const ParsedDescriptor& descriptor, std::uint8_t reportID, const Data& payload) {
    auto bitsAt = [&](unsigned offset, unsigned size) {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < size; ++i) {
            const unsigned bit = offset + i;
            // Bits run from the lowest of each byte upwards, and those past a short payload read
            // as 0.
            if (bit / 8 < payload.size() && (payload[bit / 8] >> (bit % 8) & 1)) v |= 1u << i;
        }
        return v;
    };
    std::vector<DecodedUsage> out;
    for (const ReportField& f : descriptor.fields) {
        if (f.kind != ReportField::kInput || f.reportID != reportID || f.constant()) continue;
        for (unsigned i = 0; i < f.count; ++i) {
            const std::uint32_t v = bitsAt(f.bitOffset + i * f.size, f.size);
            if (f.variable()) {
                // With a usage minimum of 0xE0 and no explicit usages, bit 1 is usage 0xE1.
                const std::uint32_t usage = i < f.usages.size() ? f.usages[i] : f.usageMinimum.value_or(0) + i;
                out.push_back({f.usagePage, usage, v});
            } else if (static_cast<std::int64_t>(v) >= f.logicalMinimum && static_cast<std::int64_t>(v) <= f.logicalMaximum) {
                // An array slot names a usage by its index from the usage minimum; 0 is no key.
                const std::uint32_t usage = f.usageMinimum.value_or(0) + (v - static_cast<std::uint32_t>(f.logicalMinimum));
                if (usage != 0) out.push_back({f.usagePage, usage, 1});
            }
        }
    }
    return out;
}

}  // namespace morvala::test
