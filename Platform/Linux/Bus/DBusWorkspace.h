#pragma once

#include <memory>
#include <string>
#include <vector>

#include <sdbus-c++/IConnection.h>

#include "Platform/Dispatch.h"
#include "Platform/Linux/Files/ApplicationRegistry.h"
#include "Platform/Linux/Bus/SessionBus.h"
#include "Platform/Workspace.h"

namespace sdbus {
class IProxy;
}

namespace morvala::lnx {

// The workspace of the desktop session. A running application is a session-bus name owned by
// a process whose executable lies in a bundle with that same identifier (each program owns its
// bundle identifier, see DBusApplicationPresence); the list follows the bus's NameOwnerChanged
// signal. Activation and termination are calls to the owner. Launching starts the bundle's
// executable as a process of its own.
class DBusWorkspace final : public Workspace {
public:
    DBusWorkspace(SessionBus& bus, Dispatch& dispatch, ApplicationRegistry registry);
    ~DBusWorkspace() override;

    // Main queue only.
    std::vector<std::shared_ptr<RunningApplication>> runningApplications() const override { return running_; }
    std::string absolutePathForAppBundleWithIdentifier(const std::string& bundleIdentifier) override;
    bool launchAppWithBundleIdentifier(const std::string& bundleIdentifier, unsigned options) override;
    bool launchApplicationAtURL(const std::string& bundlePath, unsigned options, std::string& error) override;
    bool openURL(const std::string& url) override;

private:
    class Application;
    // Rebuilds the list from the bus; tells observers when it changed, or when the installed
    // program owning `ended` has gone (seen or not).
    void refresh(const std::string& ended);
    std::vector<std::shared_ptr<RunningApplication>> readRunningApplications();

    SessionBus& bus_;
    ApplicationRegistry registry_;
    std::unique_ptr<sdbus::IProxy> daemon_;
    std::vector<std::shared_ptr<RunningApplication>> running_;
    std::shared_ptr<DBusWorkspace*> self_;  // queued refreshes hold it weakly
    sdbus::Slot ownerChanges_;
};

}  // namespace morvala::lnx
