/*
 * Takes and gives back an active keyboard grab on the connection it was given, with held_
 * recording whether the last grab succeeded so that release does nothing without one.
 */
#include "Platform/Linux/X11/XKeyboardGrab.h"

#include <cstdlib>

#include <xcb/xcb.h>

namespace morvala::lnx {

XKeyboardGrab::Result XKeyboardGrab::grab(std::uint32_t window) {
    if (!connection_) return Result::kRefused;
    // Events go to the window alone (owner_events false) and nothing freezes (both modes async).
    const auto cookie = xcb_grab_keyboard(connection_, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(connection_, cookie, nullptr);
    // A missing reply counts as frozen, which the switch turns into kRefused.
    const std::uint8_t status = reply ? reply->status : std::uint8_t{XCB_GRAB_STATUS_FROZEN};
    std::free(reply);
    held_ = status == XCB_GRAB_STATUS_SUCCESS;
    switch (status) {
        case XCB_GRAB_STATUS_SUCCESS: return Result::kHeld;
        case XCB_GRAB_STATUS_ALREADY_GRABBED: return Result::kAlreadyGrabbed;
        case XCB_GRAB_STATUS_NOT_VIEWABLE: return Result::kNotViewable;
        default: return Result::kRefused;
    }
}

void XKeyboardGrab::release() {
    if (!held_) return;
    held_ = false;
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    // Ungrabbing has no reply to wait for, so without the flush the request could sit in the
    // output buffer.
    xcb_flush(connection_);
}

}  // namespace morvala::lnx
