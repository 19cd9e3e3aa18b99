#pragma once

#include <cstdint>
#include <cstring>
#include <optional>

#include "Agent/KeyLayoutSearch.h"

namespace morvala::uchr {

// Bounds-checked native-order reads of key-layout data that comes from outside; a read that
// does not fit fails, and the caller ends its search.
class Bytes {
public:
    Bytes(const std::uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

    template <class T>
    bool read(std::uint64_t offset, T& out) const {
        if (offset > length_ || length_ - offset < sizeof(T)) return false;
        std::memcpy(&out, bytes_ + offset, sizeof(T));
        return true;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t length_;
};

// The offsets of one keyboard-type entry.
struct KeyboardType {
    std::uint32_t modifiersOffset = 0;
    std::uint32_t charTableIndexOffset = 0;
    std::uint32_t stateRecordsIndexOffset = 0;
    std::uint32_t terminatorsOffset = 0;
};

// Entry e of the header; nothing when it lies past the end.
std::optional<KeyboardType> keyboardType(const Bytes& data, std::uint64_t e);

// The smallest combination index without Caps Lock whose table number is t (kNoCombination
// when none); false when the map does not fit.
bool combinationFor(const Bytes& data, std::uint64_t modifiersOffset, std::uint32_t t, std::uint16_t& combination);

// Whether the device, with the same layout, gets the key's output from the chord that is sent:
// Caps Lock never reaches the report, a table that no combination selects has no chord, and a
// key outside the modifier-carrying usages is pressed bare.
bool canBeSent(std::uint16_t keyCode, std::uint16_t combination);

// The head of a key-state record.
struct StateRecordHead {
    std::uint16_t stateZeroCharacter = 0;
    std::uint16_t stateZeroNextState = 0;
    std::uint64_t offset = 0;
};

// A state entry in the terminal format.
struct TerminalEntry {
    std::uint16_t state = 0;
    std::uint16_t character = 0;
};

// The key-state records index of a keyboard type, when it has one of the right format.
class StateRecords {
public:
    StateRecords(const Bytes& data, const KeyboardType& type);
    bool malformed() const { return malformed_; }
    bool used() const { return index_ != 0; }
    std::uint16_t count() const { return count_; }
    // Record i (below count()); false when it does not fit.
    bool head(std::uint16_t i, StateRecordHead& out) const;
    // How many entries the record has, and their format; false when it does not fit.
    bool entryCount(const StateRecordHead& record, std::uint16_t& count, std::uint16_t& format) const;
    // Entry n of a record in the terminal format; false when it does not fit.
    bool entry(const StateRecordHead& record, std::uint16_t n, TerminalEntry& out) const;

private:
    const Bytes& data_;
    std::uint64_t index_ = 0;
    std::uint16_t count_ = 0;
    bool malformed_ = false;
};

// The key-to-character tables of a keyboard type.
class CharTables {
public:
    CharTables(const Bytes& data, const KeyboardType& type);
    bool malformed() const { return malformed_; }
    // The index has the right format and at least one table.
    bool usable() const { return usable_; }
    std::uint32_t count() const { return count_; }
    std::uint16_t size() const { return size_; }
    // The offset of table t; false when it does not fit.
    bool table(std::uint32_t t, std::uint32_t& offset) const;
    // The output of key k in the table at that offset; false when it does not fit.
    bool output(std::uint32_t tableOffset, std::uint16_t k, std::uint16_t& out) const {
        return data_.read(tableOffset + 2 * std::uint64_t{k}, out);
    }

private:
    const Bytes& data_;
    std::uint64_t index_ = 0;
    std::uint16_t size_ = 0;
    std::uint32_t count_ = 0;
    bool usable_ = false;
    bool malformed_ = false;
};

}  // namespace morvala::uchr
