#pragma once

#include <cstdint>
#include <vector>

#include "Foundation/Value.h"

namespace morvala::uchr {

// The Unicode key-layout ('uchr') data format: integers in native byte order, every offset
// counted from the start of the data.
constexpr std::uint16_t kHeaderFormat = 0x1002;
constexpr std::uint16_t kModifiersToTableFormat = 0x2001;
constexpr std::uint16_t kCharTableIndexFormat = 0x4001;
constexpr std::uint16_t kStateRecordsIndexFormat = 0x5001;
constexpr std::uint16_t kStateTerminatorsFormat = 0x6001;
constexpr std::uint16_t kStateEntryTerminalFormat = 0x0001;  // entries of (current state, character)

constexpr std::size_t kHeaderSize = 12;          // format, version, feature-info offset, type count
constexpr std::size_t kKeyboardTypeEntrySize = 28;

// Key outputs: the top two bits tell what the low bits are.
constexpr std::uint16_t kOutputKindMask = 0xC000;
constexpr std::uint16_t kOutputStateRecord = 0x4000;
constexpr std::uint16_t kOutputSequence = 0x8000;
constexpr std::uint16_t kOutputIndexMask = 0x3FFF;
constexpr std::uint16_t kInvalidOutput = 0xFFFE;
constexpr std::uint16_t kNoOutput = 0xFFFF;

// Modifier combination index bits (the classic event modifiers shifted right by 8).
constexpr std::uint8_t kCommandBit = 0x01;
constexpr std::uint8_t kShiftBit = 0x02;
constexpr std::uint8_t kCapsLockBit = 0x04;
constexpr std::uint8_t kOptionBit = 0x08;
constexpr std::uint8_t kControlBit = 0x10;
constexpr std::uint8_t kRightShiftBit = 0x20;
constexpr std::uint8_t kRightOptionBit = 0x40;
constexpr std::uint8_t kRightControlBit = 0x80;

// What a key gives while a dead key's state is pending.
struct StateEntry {
    std::uint16_t state;
    std::uint16_t character;
};

// A key-state record: what the key gives with no dead key pending, the state it enters instead
// when it is a dead key (0: none), and what it gives in the states of its entries.
struct StateRecord {
    std::uint16_t stateZeroCharacter = kNoOutput;
    std::uint16_t stateZeroNextState = 0;
    std::vector<StateEntry> entries;
};

// One keyboard type's layout, as the writer lays it out.
struct Layout {
    std::vector<std::uint8_t> tableForCombination;   // modifiers-to-table map
    std::vector<std::vector<std::uint16_t>> tables;  // key outputs; every table has the size of the first
    std::vector<StateRecord> records;                // none: no records index
    std::vector<std::uint16_t> terminators;          // what each state 1..n gives when it ends; none: no terminators
};

// The data of a layout with one keyboard-type entry that covers every keyboard type.
Data encode(const Layout& layout);

}  // namespace morvala::uchr
