#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace morvala::lnx {

// What a window holding the whole keyboard hands each of its X key events first: the global
// hot keys, whose own grabs cannot fire while another grab is active.
class GrabbedKeyHandler {
public:
    virtual ~GrabbedKeyHandler() = default;
    // True when the key is taken (the press or release of a hot key): the window then ignores it.
    virtual bool takeGrabbedKey(std::uint8_t keyCode, std::uint16_t state, bool press) = 0;
};

// An active grab of the whole keyboard for one window of this client (XGrabKeyboard): while it
// is held every key goes to that window, so the desktop's own bindings (its media keys, a key
// daemon's passive grabs) see nothing. The server drops it by itself when the window is
// unmapped or the connection closes.
class XKeyboardGrab {
public:
    enum class Result { kHeld, kAlreadyGrabbed, kNotViewable, kRefused };

    // Without a connection (another Qt platform than xcb) nothing is ever held.
    explicit XKeyboardGrab(xcb_connection_t* connection) : connection_(connection) {}
    XKeyboardGrab(const XKeyboardGrab&) = delete;
    XKeyboardGrab& operator=(const XKeyboardGrab&) = delete;

    // Takes the keyboard for the window; waits for the server's answer.
    Result grab(std::uint32_t window);
    void release();
    bool held() const { return held_; }

private:
    xcb_connection_t* connection_;
    bool held_ = false;
};

}  // namespace morvala::lnx
