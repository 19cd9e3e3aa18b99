#pragma once

#include <ostream>

#include "Platform/Event.h"

// Key events compared whole and printed field by field when a comparison fails.
namespace morvala {

inline bool operator==(const Event& a, const Event& b) {
    return a.type == b.type && a.keyCode == b.keyCode && a.modifierFlags == b.modifierFlags && a.isARepeat == b.isARepeat &&
           a.charactersIgnoringModifiers == b.charactersIgnoringModifiers;
}

inline void PrintTo(const Event& e, std::ostream* os) {
    *os << "{type " << e.type << ", key 0x" << std::hex << e.keyCode << ", flags 0x" << e.modifierFlags << std::dec
        << (e.isARepeat ? ", repeat" : "") << ", \"" << e.charactersIgnoringModifiers << "\"}";
}

}  // namespace morvala
