#pragma once

#include <string>

#include "Platform/Event.h"

namespace morvala {

// The running program as the desktop sees it: the parts that the logic drives (stands for
// NSApplication).
class Application {
public:
    virtual ~Application() = default;
    // sendAction:to:nil from: the application; true when a responder handled the action.
    virtual bool sendAction(const std::string& action) = 0;
    // [super sendEvent:]: the framework's own dispatch of an event.
    virtual void dispatchEvent(const Event& event) = 0;
    // isActive: whether this program is the active one (its windows take the keyboard).
    virtual bool isActive() const = 0;
    // activateIgnoringOtherApps:
    virtual void activateIgnoringOtherApps(bool flag) = 0;
    // terminate: the program ends after the current task.
    virtual void terminate() = 0;
};

}  // namespace morvala
