#pragma once

namespace morvala {

// What the incoming-connection prompt needs of its window and controls. The window reports
// back through the controller: its buttons (doAccept, doIgnore), its delegate callbacks
// (windowWillClose, windowDidResignKey, windowDidBecomeKey), the type list's data source and
// the recorder's value.
class DeviceAlertWindow {
public:
    virtual ~DeviceAlertWindow() = default;
    // Once, when loaded: floating above normal windows; the recorder enabled, taking any of
    // Shift, Control, Option and Command but not a key without one, showing the ASCII
    // equivalent; the type list on its first item.
    virtual void prepare() = 0;
    // Ends a recording in progress and clears the recorder's value.
    virtual void clearRecorder() = 0;
    virtual void show() = 0;
    // Closes the window; the controller's windowWillClose runs before this returns.
    virtual void close() = 0;
};

}  // namespace morvala
