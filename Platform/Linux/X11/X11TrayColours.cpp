/*
 * Learns over its own X connection which colour suits a tray icon. The constructor connects and
 * looks up the two tray atoms once; a failed connection leaves x_ null, and both queries then
 * answer nullopt. trayForeground reads a property of the window that owns the tray selection,
 * while colourAround captures pixels from the root window and counts colours, needing no tray
 * manager. Each query waits for the server's reply and keeps no result, so a later call sees a
 * changed tray or panel.
 */
#include "Platform/Linux/X11/X11TrayColours.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace morvala::lnx {

namespace {

// Pixels out from the icon's edge: clear of the icon, still on the panel behind it.
constexpr int kFrameGap = 2;
constexpr int kFrameWidth = 2;

// The high byte of a 16-bit channel: 0xDFDF becomes 0xDF.
std::uint32_t channel(std::uint32_t value16) { return (value16 >> 8) & 0xFF; }

}  // namespace

struct X11TrayColours::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t traySelection = XCB_ATOM_NONE;
    xcb_atom_t trayColours = XCB_ATOM_NONE;
    ~Connection() {
        if (connection) xcb_disconnect(connection);
    }
    xcb_atom_t atom(const std::string& name) const {
        auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                                            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    }
};

X11TrayColours::X11TrayColours() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even on failure, and it must still be released.
        xcb_disconnect(connection);
        return;
    }
    x_ = std::make_unique<Connection>();
    x_->connection = connection;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    x_->root = screens.data->root;
    x_->traySelection = x_->atom("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    x_->trayColours = x_->atom("_NET_SYSTEM_TRAY_COLORS");
}

X11TrayColours::~X11TrayColours() = default;

std::optional<std::uint32_t> X11TrayColours::trayForeground() const {
    if (!x_) return std::nullopt;
    xcb_connection_t* c = x_->connection;
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, x_->traySelection), nullptr);
    const xcb_window_t manager = owner ? owner->owner : xcb_window_t{XCB_NONE};
    std::free(owner);
    if (manager == XCB_NONE) return std::nullopt;
    // Twelve 16-bit channels: foreground, error, warning, success; the first three are ours.
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, manager, x_->trayColours, XCB_ATOM_CARDINAL, 0, 12), nullptr);
    std::optional<std::uint32_t> colour;
    // The length is in bytes: 12 of them are three 32-bit items, with one channel in the low 16
    // bits of each.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 12) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        colour = channel(v[0]) << 16 | channel(v[1]) << 8 | channel(v[2]);
    }
    std::free(reply);
    return colour;
}

std::optional<std::uint32_t> X11TrayColours::colourAround(int x, int y, int width, int height) const {
    if (!x_ || width <= 0 || height <= 0) return std::nullopt;
    xcb_connection_t* c = x_->connection;
    const int outer = kFrameGap + kFrameWidth;
    // A 24 by 24 icon at (100, 10) gives outer 4 and a 32 by 32 capture from (96, 6).
    const int left = x - outer, top = y - outer, w = width + 2 * outer, h = height + 2 * outer;
    auto* image = xcb_get_image_reply(c,
                                      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x_->root, static_cast<std::int16_t>(left),
                                                    static_cast<std::int16_t>(top), static_cast<std::uint16_t>(w),
                                                    static_cast<std::uint16_t>(h), ~0u),
                                      nullptr);
    if (!image) return std::nullopt;  // off the screen, for one
    std::optional<std::uint32_t> result;
    const std::uint8_t* data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    // The indexing below takes four bytes a pixel and rows without padding, so a shorter image
    // gives no answer.
    if (image->depth >= 24 && length >= w * h * 4) {
        std::map<std::uint32_t, int> counts;
        for (int row = 0; row < h; ++row) {
            for (int column = 0; column < w; ++column) {
                // With h = 32, rows 0, 1, 30 and 31 count whole; rows 2 and 3 are gap, apart from
                // their outer columns.
                const bool inFrame = row < kFrameWidth || row >= h - kFrameWidth || column < kFrameWidth || column >= w - kFrameWidth;
                if (!inFrame) continue;
                const std::uint8_t* p = data + (row * w + column) * 4;  // BGRX
                ++counts[static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0]];
            }
        }
        // Width and height of at least 1 make w and h at least 9, so counts is never empty here.
        // On a tie the lowest colour value wins, since the map is ordered and max_element keeps
        // the first.
        result = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    }
    std::free(image);
    return result;
}

}  // namespace morvala::lnx
