#pragma once

#include <string>
#include <vector>

#include "Platform/Application.h"

namespace morvala::sim {

// An application object that records what the logic asks of it.
class SimApplication final : public Application {
public:
    bool sendAction(const std::string& action) override {
        actions.push_back(action);
        return false;
    }
    void dispatchEvent(const Event&) override {}
    void activateIgnoringOtherApps(bool) override { ++activations; }
    void terminate() override { ++terminations; }

    std::vector<std::string> actions;
    int activations = 0;
    int terminations = 0;
};

}  // namespace morvala::sim
