#include "Agent/AgentAppDelegate.h"

namespace morvala {

AgentAppDelegate::AgentAppDelegate(Parts parts) : parts_(parts) {}

AgentAppDelegate::~AgentAppDelegate() { parts_.dispatch.cancel(renewal_); }

void AgentAppDelegate::observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) {
    if (keyPath == "DisableHIDSimulation") {
        disableHIDSimulationChanged(change.newValue);
        return;
    }
    Observer::observeValueForKeyPath(keyPath, object, change);
}

}  // namespace morvala
