#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace morvala::lnx {

// What the X11 system tray of the first screen looks like, for a monochrome icon that must
// stand out on it: the tray's own foreground colour when it offers one (_NET_SYSTEM_TRAY_COLORS
// of the tray manager), else the panel's colour around the icon, read from the screen.
// Colours are 0xRRGGBB.
class X11TrayColours {
public:
    // Connects to $DISPLAY; without a display every answer is nothing.
    X11TrayColours();
    ~X11TrayColours();
    X11TrayColours(const X11TrayColours&) = delete;
    X11TrayColours& operator=(const X11TrayColours&) = delete;

    // The foreground colour the tray manager asks its icons to use.
    std::optional<std::uint32_t> trayForeground() const;
    // The colour most pixels have in a thin frame around this rectangle of the screen.
    std::optional<std::uint32_t> colourAround(int x, int y, int width, int height) const;

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
};

}  // namespace morvala::lnx
