/*
 * Finds its way through a keyboard layout's binary tables by offsets taken from the data itself.
 * keyboardType yields one entry's offsets; combinationFor searches the modifier map, while
 * StateRecords and CharTables open two further tables. Reads go through Bytes::read, so an offset
 * past the end fails instead of reading there. Check malformed(), then used() or usable(), before
 * asking for records or tables.
 */
#include "Agent/KeyLayoutReader.h"

#include "Agent/HIDReport.h"
#include "Foundation/UnicodeKeyLayout.h"

namespace morvala::uchr {

std::optional<KeyboardType> keyboardType(const Bytes& data, std::uint64_t e) {
    const std::uint64_t entry = kHeaderSize + e * kKeyboardTypeEntrySize;
    KeyboardType type;
    if (!data.read(entry + 8, type.modifiersOffset) || !data.read(entry + 12, type.charTableIndexOffset) ||
        !data.read(entry + 16, type.stateRecordsIndexOffset) || !data.read(entry + 20, type.terminatorsOffset))
        return std::nullopt;
    return type;
}

bool combinationFor(const Bytes& data, std::uint64_t modifiersOffset, std::uint32_t t, std::uint16_t& combination) {
    std::uint32_t count = 0;
    if (!data.read(modifiersOffset + 4, count)) return false;
    // Stopping below kNoCombination keeps a found index distinct from that marker and within 16
    // bits.
    for (std::uint64_t j = 0; j < count && j < kNoCombination; ++j) {
        if (j & kCapsLockBit) continue;
        std::uint8_t table = 0;
        if (!data.read(modifiersOffset + 8 + j, table)) return false;
        if (table == t) {
            combination = static_cast<std::uint16_t>(j);
            return true;
        }
    }
    // Finding no combination is a valid answer, not a failed read, hence true.
    combination = kNoCombination;
    return true;
}

bool canBeSent(std::uint16_t keyCode, std::uint16_t combination) {
    if (combination == kNoCombination) return false;
    const std::uint8_t modifiers = hid::modifiersFromLayoutCombination(static_cast<std::uint8_t>(combination));
    return modifiers == 0 || hid::usageCarriesModifiers(hid::keyCodeToUsage(keyCode));
}

// Keeps a reference to the data, which must outlive this object. No index, or one of another
// format, leaves used() false without being malformed; only a failed read is malformed.
StateRecords::StateRecords(const Bytes& data, const KeyboardType& type) : data_(data) {
    if (type.stateRecordsIndexOffset == 0) return;
    std::uint16_t format = 0;
    if (!data_.read(type.stateRecordsIndexOffset, format)) {
        malformed_ = true;
        return;
    }
    if (format != kStateRecordsIndexFormat) return;
    if (!data_.read(std::uint64_t{type.stateRecordsIndexOffset} + 2, count_)) {
        malformed_ = true;
        return;
    }
    // Set last, so used() implies that the count was read.
    index_ = type.stateRecordsIndexOffset;
}

bool StateRecords::head(std::uint16_t i, StateRecordHead& out) const {
    std::uint32_t record = 0;
    if (!data_.read(index_ + 4 + 4 * std::uint64_t{i}, record)) return false;
    out.offset = record;
    return data_.read(out.offset, out.stateZeroCharacter) && data_.read(out.offset + 2, out.stateZeroNextState);
}

bool StateRecords::entryCount(const StateRecordHead& record, std::uint16_t& count, std::uint16_t& format) const {
    return data_.read(record.offset + 4, count) && data_.read(record.offset + 6, format);
}

bool StateRecords::entry(const StateRecordHead& record, std::uint16_t n, TerminalEntry& out) const {
    // Entries are 4 bytes each after an 8-byte head: entry 3 starts at record offset + 20.
    const std::uint64_t at = record.offset + 8 + 4 * std::uint64_t{n};
    return data_.read(at, out.state) && data_.read(at + 2, out.character);
}

CharTables::CharTables(const Bytes& data, const KeyboardType& type) : data_(data), index_(type.charTableIndexOffset) {
    std::uint16_t format = 0;
    if (!data_.read(index_, format) || !data_.read(index_ + 2, size_) || !data_.read(index_ + 4, count_)) {
        malformed_ = true;
        return;
    }
    // A readable index with another format or no tables is unusable but not malformed.
    usable_ = format == kCharTableIndexFormat && count_ > 0;
}

bool CharTables::table(std::uint32_t t, std::uint32_t& offset) const { return data_.read(index_ + 8 + 4 * std::uint64_t{t}, offset); }

}  // namespace morvala::uchr
