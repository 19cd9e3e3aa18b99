/*
 * Serializes a key layout into one block of bytes: a header with one keyboard-type entry, the
 * modifier map, the output tables, then the state records and terminators if there are any.
 * Offsets come before the data they point to, so encode() first writes zeros in their place and
 * patches each one with the writer's current size when its section begins. A section that is left
 * out keeps an offset of 0.
 */
#include "Foundation/UnicodeKeyLayout.h"

#include <cstring>

namespace morvala::uchr {

namespace {
class Writer {
public:
    std::size_t size() const { return bytes_.size(); }
    void put16(std::uint16_t v) { put(&v, sizeof v); }
    void put32(std::uint32_t v) { put(&v, sizeof v); }
    void put8(std::uint8_t v) { bytes_.push_back(v); }
    // Overwrites four bytes that were written before; the position is not checked, so all four
    // must already lie within the data.
    void set32(std::size_t at, std::uint32_t v) { std::memcpy(bytes_.data() + at, &v, sizeof v); }
    void align4() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    Data take() { return std::move(bytes_); }

private:
    void put(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    Data bytes_;
};
}  // namespace

Data encode(const Layout& layout) {
    Writer w;
    w.put16(kHeaderFormat);
    w.put16(0);  // version
    w.put32(0);  // no feature info
    w.put32(1);  // keyboard types
    const std::size_t entry = w.size();
    w.put32(0);           // first keyboard type
    w.put32(0xFFFFFFFF);  // last keyboard type
    // The slots follow the two type bounds, at entry + 8, 12, 16, 20 and 24. With entry at 12 the
    // first section starts at byte 40. The last slot is not patched and stays 0.
    for (int i = 0; i < 5; ++i) w.put32(0);  // offsets, filled below

    w.set32(entry + 8, static_cast<std::uint32_t>(w.size()));
    w.put16(kModifiersToTableFormat);
    w.put16(0);  // default table
    w.put32(static_cast<std::uint32_t>(layout.tableForCombination.size()));
    for (std::uint8_t t : layout.tableForCombination) w.put8(t);
    w.align4();

    const std::size_t tableSize = layout.tables.empty() ? 0 : layout.tables.front().size();
    const std::size_t index = w.size();
    w.set32(entry + 12, static_cast<std::uint32_t>(index));
    w.put16(kCharTableIndexFormat);
    w.put16(static_cast<std::uint16_t>(tableSize));
    w.put32(static_cast<std::uint32_t>(layout.tables.size()));
    for (std::size_t t = 0; t < layout.tables.size(); ++t) w.put32(0);
    for (std::size_t t = 0; t < layout.tables.size(); ++t) {
        // The slots start after the 8 bytes of index header, so the one for table 2 is at index +
        // 16.
        w.set32(index + 8 + 4 * t, static_cast<std::uint32_t>(w.size()));
        // The first table's size holds for all: a shorter table is filled up with kNoOutput, and
        // entries past that size are not written.
        for (std::size_t k = 0; k < tableSize; ++k) w.put16(k < layout.tables[t].size() ? layout.tables[t][k] : kNoOutput);
        w.align4();
    }

    if (!layout.records.empty()) {
        const std::size_t records = w.size();
        w.set32(entry + 16, static_cast<std::uint32_t>(records));
        w.put16(kStateRecordsIndexFormat);
        w.put16(static_cast<std::uint16_t>(layout.records.size()));
        for (std::size_t i = 0; i < layout.records.size(); ++i) w.put32(0);
        for (std::size_t i = 0; i < layout.records.size(); ++i) {
            const StateRecord& record = layout.records[i];
            // Each record takes 8 bytes plus 4 for each entry, so the next one starts on a
            // multiple of four without padding.
            w.set32(records + 4 + 4 * i, static_cast<std::uint32_t>(w.size()));
            w.put16(record.stateZeroCharacter);
            w.put16(record.stateZeroNextState);
            w.put16(static_cast<std::uint16_t>(record.entries.size()));
            w.put16(kStateEntryTerminalFormat);
            for (const StateEntry& e : record.entries) {
                w.put16(e.state);
                w.put16(e.character);
            }
        }
    }

    if (!layout.terminators.empty()) {
        w.align4();
        w.set32(entry + 20, static_cast<std::uint32_t>(w.size()));
        w.put16(kStateTerminatorsFormat);
        w.put16(static_cast<std::uint16_t>(layout.terminators.size()));
        for (std::uint16_t t : layout.terminators) w.put16(t);
    }
    return w.take();
}

}  // namespace morvala::uchr
