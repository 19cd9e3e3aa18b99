#include "Platform/Qt/KeyEventTranslator.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <xcb/xcb.h>

#include <cstdlib>

#include "Platform/Linux/X11/XAutoRepeat.h"

namespace morvala {

KeyEventTranslator::KeyEventTranslator() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Other platforms (offscreen, Wayland) may answer with an interface that has no connection.
    if (x11 && x11->connection()) lnx::enableDetectableAutoRepeat(x11->connection());
}

std::vector<Event> KeyEventTranslator::modifiersReleasedMeanwhile() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    if (!reply) return {};
    const std::uint32_t state = reply->mask;
    std::free(reply);
    return translator_.followServerModifiers(state);
}

std::vector<Event> KeyEventTranslator::translate(const QKeyEvent& event) {
    // On the xcb platform the native scan code is the X key code and the native modifiers the
    // X event's state.
    if (event.nativeScanCode() == 0) return {};
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) return {};
    lnx::XKeyInput input;
    input.press = event.type() == QEvent::KeyPress;
    input.keyCode = event.nativeScanCode();
    input.state = event.nativeModifiers();
    input.autoRepeat = event.isAutoRepeat();
    input.text = event.text().toStdString();
    input.keysym = event.nativeVirtualKey();
    return translator_.translate(input);
}

}  // namespace morvala
