#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/SystemSettings.h"

namespace morvala::sim {

// A settings program, installed unless the test says otherwise, that the test starts (after a number of launch requests, or never) and
// that records activations and scripts.
class SimSystemSettings final : public SystemSettings {
public:
    bool isInstalled() const override { return installed; }
    std::string whatToInstall() const override { return "Install the settings."; }
    bool isRunning() const override { return running; }
    bool launch() override {
        ++launches;
        if (launchesUntilRunning > 0 && launches >= launchesUntilRunning) running = true;
        return launchSucceeds;
    }
    void activate(unsigned options) override {
        if (running) activations.push_back(options);
    }
    std::optional<std::string> executeScript(const std::string& source) override {
        scripts.push_back(source);
        return scriptError;
    }

    bool installed = true;
    bool running = false;
    int launchesUntilRunning = 1;  // 0: never starts
    bool launchSucceeds = true;
    int launches = 0;
    std::vector<unsigned> activations;
    std::vector<std::string> scripts;
    std::optional<std::string> scriptError;
};

}  // namespace morvala::sim
