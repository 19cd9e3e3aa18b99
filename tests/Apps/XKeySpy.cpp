// x-key-spy KEYCODE...: a second X client that wants keys as a desktop's media-key daemon does.
// It grabs each X key code on the root window (any modifiers), says "spy ready" (or "spy refused
// KEYCODE" for a grab another client holds) and then "spy press KEYCODE" or "spy release
// KEYCODE" for every key event it gets, until it is ended.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <xcb/xcb.h>

int main(int argc, char** argv) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "x-key-spy: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    for (int i = 1; i < argc; ++i) {
        const auto key = static_cast<xcb_keycode_t>(std::atoi(argv[i]));
        const auto cookie = xcb_grab_key_checked(connection, 1, root, XCB_MOD_MASK_ANY, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            std::printf("spy refused %d\n", key);
            std::free(error);
        }
    }
    std::printf("spy ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            std::printf("spy %s %d\n", type == XCB_KEY_PRESS ? "press" : "release", key->detail);
            std::fflush(stdout);
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
