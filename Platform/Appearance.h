#pragma once

#include "Foundation/Value.h"

namespace morvala {

// The desktop's light or dark appearance (stands for the user's global default
// "AppleInterfaceStyle").
class Appearance {
public:
    virtual ~Appearance() = default;
    // The string "Dark" while the desktop uses a dark appearance; nil (the key is absent) while it
    // uses the light one. Callers compare ignoring letter case and treat anything else as light.
    virtual Value appleInterfaceStyle() const = 0;
};

}  // namespace morvala
