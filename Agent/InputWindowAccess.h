#pragma once

#include <string>

namespace morvala {

class InputController;

// What the key handling and the connection need of the input view.
class InputViewAccess {
public:
    virtual ~InputViewAccess() = default;
    // The typing indicator; read from any thread, set on the main queue.
    virtual bool typing() const = 0;
    virtual void setTyping(bool typing) = 0;
    // The error line ("The clipboard holds more than 1024 characters"); main queue.
    virtual void setError(const std::string& error) = 0;
    // How far a long text has been typed, shown in place of the title; empty: the title again.
    // Main queue.
    virtual void setProgress(const std::string& progress) = 0;
};

// What they need of the input window.
class InputWindowAccess {
public:
    virtual ~InputWindowAccess() = default;
    virtual bool isKeyWindow() const = 0;
    virtual bool isVisible() const = 0;
    virtual InputViewAccess* contentView() = 0;
    // The window's next responder: its window controller.
    virtual InputController* nextResponder() = 0;
};

}  // namespace morvala
