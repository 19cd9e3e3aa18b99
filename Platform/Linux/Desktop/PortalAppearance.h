#pragma once

#include <functional>

#include "Foundation/Value.h"
#include "Platform/Appearance.h"

namespace sdbus {
class IConnection;
}

namespace morvala::lnx {

// The desktop's light or dark preference: the "color-scheme" key of the settings portal's
// "org.freedesktop.appearance" namespace on the session bus (1 dark, 2 light). Without a
// portal, or while the desktop states no preference (0), the program's own palette decides.
class PortalAppearance final : public Appearance {
public:
    // `paletteIsDark` tells whether the program's palette is dark (the UI layer knows it).
    PortalAppearance(sdbus::IConnection& connection, std::function<bool()> paletteIsDark)
        : connection_(connection), paletteIsDark_(std::move(paletteIsDark)) {}

    Value appleInterfaceStyle() const override;

private:
    sdbus::IConnection& connection_;
    std::function<bool()> paletteIsDark_;
};

}  // namespace morvala::lnx
