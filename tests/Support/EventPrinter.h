#pragma once

#include <ostream>

#include "Foundation/ConsumerUsages.h"
#include "Platform/Event.h"

// Key events compared whole and printed field by field when a comparison fails; a media key by
// its usage's name.
namespace morvala {

inline bool operator==(const Event& a, const Event& b) {
    return a.type == b.type && a.keyCode == b.keyCode && a.modifierFlags == b.modifierFlags && a.isARepeat == b.isARepeat &&
           a.charactersIgnoringModifiers == b.charactersIgnoringModifiers && a.consumerUsage == b.consumerUsage &&
           a.consumerKeyDown == b.consumerKeyDown;
}

inline void PrintTo(const Event& e, std::ostream* os) {
    *os << "{type " << e.type << ", key 0x" << std::hex << e.keyCode << ", flags 0x" << e.modifierFlags << std::dec
        << (e.isARepeat ? ", repeat" : "") << ", \"" << e.charactersIgnoringModifiers << "\"";
    if (e.type == Event::kSystemDefined) *os << ", " << consumer::describeUsage(e.consumerUsage) << (e.consumerKeyDown ? " down" : " up");
    *os << "}";
}

}  // namespace morvala
