#pragma once

#include <optional>

#include "Foundation/Value.h"

// The message port's own encoding of a request or reply: both ends are this program, so a
// compact binary form of the value instead of a property-list document. Little-endian, after
// the magic "MVK" 0x01:
//   0x01 false  0x02 true  0x03 integer (8 bytes)  0x04 real (8 bytes)  0x05 date (8 bytes)
//   0x06 string and 0x07 data (4-byte length, bytes)
//   0x08 array (4-byte count, values)  0x09 dictionary (4-byte count, then key (4-byte length,
//   bytes) and value each)
// The decoder walks the bytes without recursion; every element takes at least one byte, so a
// count beyond what is left is refused before anything is made, and nesting is limited.
namespace morvala::InteropWire {

// Containers nest at most this deep; requests are flat dictionaries.
constexpr std::size_t kMaxDepth = 32;

// Whether the bytes start with the magic of this encoding.
bool isWire(const Data& bytes);
// nullopt for what has no form here: nil, objects, nesting past kMaxDepth.
std::optional<Data> encode(const Value& value);
// nullopt for anything but one whole value in this encoding, with text in valid UTF-8 and no
// key twice in a dictionary.
std::optional<Value> decode(const Data& bytes);

}  // namespace morvala::InteropWire
