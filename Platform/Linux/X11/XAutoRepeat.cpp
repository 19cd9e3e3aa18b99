/*
 * Switches on detectable auto-repeat for one client connection, after negotiating XKB on it, and
 * reports whether the server confirmed the flag.
 */
#include "Platform/Linux/X11/XAutoRepeat.h"

#include <cstdlib>

#include <xcb/xcb.h>
#define explicit explicit_  // xkb.h names a field "explicit"
#include <xcb/xkb.h>
#undef explicit

namespace morvala::lnx {

bool enableDetectableAutoRepeat(xcb_connection_t* connection) {
    // The server takes other XKB requests from a client only after this one.
    xcb_xkb_use_extension_reply_t* xkb = xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    const bool supported = xkb && xkb->supported;
    free(xkb);
    if (!supported) return false;
    constexpr auto kDetectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_xkb_per_client_flags_reply_t* flags = xcb_xkb_per_client_flags_reply(
        connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, kDetectable, kDetectable, 0, 0, 0),
        nullptr);
    // The reply holds the flags now in force, so a server that left this one off yields false.
    const bool enabled = flags && (flags->value & kDetectable);
    free(flags);
    return enabled;
}

}  // namespace morvala::lnx
