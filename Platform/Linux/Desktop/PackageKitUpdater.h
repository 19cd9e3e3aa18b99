#pragma once

#include <memory>
#include <string>

#include "Platform/Alerts.h"
#include "Platform/Dispatch.h"
#include "Platform/Updater.h"

namespace morvala::lnx {

// Updates come from the distribution: a check asks PackageKit (on the system bus) which
// installed package holds the bound bundle's program and whether an update of it is offered,
// and says so in a dialog. It downloads and installs nothing. Without PackageKit, or for a copy
// that no package installed, the dialog says where updates come from instead.
class PackageKitUpdater final : public Updater {
public:
    // `busAddress` empty: the system bus. The dialog is shown on the main queue.
    PackageKitUpdater(Dispatch& dispatch, Alerts& alerts, std::string busAddress = "");

    void bindToBundle(const std::string& bundlePath) override;
    // There are no automatic checks: the distribution's updater runs them.
    void setAutomaticallyChecksForUpdates(bool) override {}
    // Asks on the background queue, then shows the answer; returns at once.
    void checkForUpdates() override;

    // The dialog for the bound bundle, asked for now (blocking).
    AlertContent check() const;

private:
    Dispatch& dispatch_;
    Alerts& alerts_;
    std::string busAddress_;
    std::string program_;
    std::shared_ptr<bool> alive_;  // queued answers hold it weakly
};

}  // namespace morvala::lnx
