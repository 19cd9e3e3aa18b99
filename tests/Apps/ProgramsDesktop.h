#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Observation.h"
#include "Platform/Linux/Bus/DBusWorkspace.h"
#include "Platform/Linux/Bus/SessionBus.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "tests/Apps/AgentDesktop.h"
#include "tests/Support/ScopedVariable.h"

namespace morvala::test {

// The three programs together in one desktop session, seen from the test as the programs see
// each other: through the session bus and the processes of that session.
class ProgramsDesktop : public Observer {
public:
    ProgramsDesktop();
    ~ProgramsDesktop() override;

    AgentDesktop& desktop() { return desktop_; }
    // The process that owns the agent's bus name; nothing while none does.
    std::optional<pid_t> agentOwner();
    // Runs the test's main queue (bus events) until the condition holds; false after the bound.
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(20));
    // Asks the running agent to quit, as another program does (over the bus).
    bool terminateAgent();
    // How often the agent's owner changed since this was made.
    int agentOwnerChanges() const { return ownerChanges_; }
    // Every process of the three programs in this session.
    std::vector<pid_t> ourProcesses() const;

    void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) override;

private:
    AgentDesktop desktop_;
    ScopedVariable busAddress_;
    lnx::ThreadDispatch dispatch_;
    lnx::SessionBus bus_;
    lnx::DBusWorkspace workspace_;
    std::optional<pid_t> lastOwner_;
    int ownerChanges_ = 0;
};

}  // namespace morvala::test
