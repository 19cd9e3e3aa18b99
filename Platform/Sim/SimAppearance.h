#pragma once

#include "Platform/Appearance.h"

namespace morvala::sim {

// The appearance default as the test sets it; absent (light) at first.
class SimAppearance final : public Appearance {
public:
    Value appleInterfaceStyle() const override { return style; }
    Value style;
};

}  // namespace morvala::sim
