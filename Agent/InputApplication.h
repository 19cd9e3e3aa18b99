#pragma once

#include <memory>

#include "Agent/InputWindowAccess.h"
#include "Platform/Application.h"
#include "Platform/Dispatch.h"
#include "Platform/Event.h"

namespace morvala {

// The agent's event dispatch: key events of the input window go to the event-processor queue
// instead of the window; the agent's other windows get the edit shortcuts it has no menu for.
class InputApplication {
public:
    static constexpr const char* kEventQueueLabel = "event-processor";

    InputApplication(Dispatch& dispatch, Application& application) : dispatch_(dispatch), application_(application) {}

    // Set by the input window when it is loaded; not owned.
    void setInputWindow(InputWindowAccess* window) { inputWindow_ = window; }
    InputWindowAccess* inputWindow() const { return inputWindow_; }

    // Called on the main thread for every event of the agent.
    void sendEvent(const Event& event);

private:
    bool divertToEventQueue(const Event& event);
    bool performEditShortcut(const Event& event);

    Dispatch& dispatch_;
    Application& application_;
    InputWindowAccess* inputWindow_ = nullptr;
    std::shared_ptr<DispatchQueue> eventQueue_;  // made on first use, kept for the process
};

}  // namespace morvala
