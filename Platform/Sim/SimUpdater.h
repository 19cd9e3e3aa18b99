#pragma once

#include <optional>
#include <string>

#include "Platform/Updater.h"

namespace morvala::sim {

// Remembers the binding and the settings, and counts the checks.
class SimUpdater final : public Updater {
public:
    void bindToBundle(const std::string& path) override { bundlePath = path; }
    void setAutomaticallyChecksForUpdates(bool automatically) override { automaticChecks = automatically; }
    void checkForUpdates() override { ++checks; }

    std::optional<std::string> bundlePath;
    std::optional<bool> automaticChecks;
    int checks = 0;
};

}  // namespace morvala::sim
