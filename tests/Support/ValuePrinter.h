#pragma once

#include <ostream>

#include "Foundation/Value.h"

namespace morvala {
// Lets GoogleTest show values by their description.
inline void PrintTo(const Value& value, std::ostream* os) { *os << value.description(); }
}  // namespace morvala
