/*
 * Builds the keymap, layout index and compose table through which key codes are read, either from
 * a layout's name or from the running X display. Each result carries its own XKB context. A
 * missing keymap makes the result empty, while a missing compose table is accepted.
 */
#include "Apps/Host/HostKeymap.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

namespace morvala::host {

// For "de(nodeadkeys)" the parenthesis is at 2 and the length is 14, so the variant is the 10
// characters from 3 on. Without a closing parenthesis the whole name is taken as the layout; an
// empty layout is refused.
std::optional<HostKeymap> keymapNamed(const std::string& name) {
    std::string layout = name, variant;
    if (const auto open = name.find('('); open != std::string::npos && name.back() == ')') {
        layout = name.substr(0, open);
        variant = name.substr(open + 1, name.size() - open - 2);
    }
    HostKeymap out{lnx::XkbContext(xkb_context_new(XKB_CONTEXT_NO_FLAGS)), {}, 0, name, {}};
    if (!out.context || layout.empty()) return std::nullopt;
    out.keymap = lnx::compileKeymap(out.context.get(), layout, variant);
    if (!out.keymap) return std::nullopt;
    out.compose = lnx::composeTableForLocale(out.context.get(), lnx::userComposeLocale());
    return out;
}

namespace {

// Asks the X server for its core keyboard's keymap and the group now in effect. Failures after
// connecting leave out empty and fall through to the one disconnect at the end.
std::optional<HostKeymap> displayKeymap() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb returns a connection object even on failure, and it still has to be freed.
        xcb_disconnect(connection);
        return std::nullopt;
    }
    std::optional<HostKeymap> out;
    // The XKB extension must be set up on the connection before the other xkb_x11 calls work.
    if (xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
        HostKeymap made{lnx::XkbContext(xkb_context_new(XKB_CONTEXT_NO_FLAGS)), {}, 0, "the display's current layout", {}};
        if (device >= 0 && made.context) {
            made.keymap.reset(xkb_x11_keymap_new_from_device(made.context.get(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
            if (made.keymap) {
                // This state serves only to read the current group; if it cannot be made, layout 0
                // stands.
                if (xkb_state* state = xkb_x11_state_new_from_device(made.keymap.get(), connection, device)) {
                    made.layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
                    xkb_state_unref(state);
                }
                if (const char* name = xkb_keymap_layout_get_name(made.keymap.get(), made.layout)) made.name = name;
                made.compose = lnx::composeTableForLocale(made.context.get(), lnx::userComposeLocale());
                out = std::move(made);
            }
        }
    }
    xcb_disconnect(connection);
    return out;
}

}  // namespace

// The display comes first. Null names below make XKB use its defaults.
std::optional<HostKeymap> currentKeymap() {
    if (auto fromDisplay = displayKeymap()) return fromDisplay;
    HostKeymap out{lnx::XkbContext(xkb_context_new(XKB_CONTEXT_NO_FLAGS)), {}, 0, "XKB's default layout", {}};
    if (!out.context) return std::nullopt;
    out.keymap.reset(xkb_keymap_new_from_names(out.context.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!out.keymap) return std::nullopt;
    out.compose = lnx::composeTableForLocale(out.context.get(), lnx::userComposeLocale());
    return out;
}

}  // namespace morvala::host
