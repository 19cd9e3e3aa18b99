#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Platform/Updater.h"

namespace morvala::lnx {

// Updates come with the system's packages, so a user-visible check opens the desktop's software
// updater on its updates page (GNOME Software, Discover, or the Update Manager, whichever is
// installed). The desktop's updater keeps its own schedule of automatic checks.
class DesktopSoftwareUpdater final : public Updater {
public:
    struct Program {
        std::string name;
        std::vector<std::string> arguments;
    };
    static std::vector<Program> standardPrograms();

    explicit DesktopSoftwareUpdater(std::vector<Program> programs = standardPrograms()) : programs_(std::move(programs)) {}

    void bindToBundle(const std::string& bundlePath) override { bundlePath_ = bundlePath; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    // Starts the first installed updater; logs when there is none or it cannot be started.
    void checkForUpdates() override;

private:
    std::vector<Program> programs_;
    std::string bundlePath_;
};

}  // namespace morvala::lnx
