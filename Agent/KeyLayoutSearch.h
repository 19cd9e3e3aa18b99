#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace morvala {

// The key and the modifier combination that give a character.
struct KeyLayoutMatch {
    std::uint16_t keyCode;
    std::uint16_t combination;  // never Caps Lock, never kNoCombination
};

constexpr std::uint16_t kNoCombination = 0xFFFF;

// Searches Unicode key-layout data for the first key whose state-zero output is the character:
// keyboard types in stored order, then tables in order, then key codes from the lowest.
// Dead keys and output sequences never match, nor does a key whose chord cannot be sent as it
// stands (one that needs Caps Lock, or modifiers on a key that is pressed bare). The bytes come
// from outside: every offset and count is checked, and data that points past its end gives no match.
std::optional<KeyLayoutMatch> findKeyForCharacter(const std::uint8_t* bytes, std::size_t length, char16_t target);

// A dead key's chord, pressed and released, then the chord of the base key whose output in the
// dead key's state is the character; for the character a state's terminator gives (the spacing
// accent), the base is the chord of space.
struct DeadKeySequence {
    KeyLayoutMatch deadKey;
    KeyLayoutMatch base;
};

// Searches the key-state records of the data for a sequence of one dead key and one base key
// that gives the character: first the states whose terminator it is, then the first base key in
// table and key order (as findKeyForCharacter), each with the first dead key that enters the
// state. Only records in the terminal entry format are read. Bounds are checked as above.
std::optional<DeadKeySequence> findDeadKeySequence(const std::uint8_t* bytes, std::size_t length, char16_t target);

}  // namespace morvala
