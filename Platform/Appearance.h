#pragma once

#include "Foundation/Value.h"

namespace morvala {

// The user's global default "AppleInterfaceStyle": the system-wide light or dark appearance.
class Appearance {
public:
    virtual ~Appearance() = default;
    // The string "Dark" while the desktop uses a dark appearance; nil (the key is absent) while it
    // uses the light one. Callers compare ignoring letter case and treat anything else as light.
    virtual Value appleInterfaceStyle() const = 0;
};

}  // namespace morvala
