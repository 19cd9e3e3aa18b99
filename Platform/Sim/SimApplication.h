#pragma once

#include <functional>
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
    bool isActive() const override { return active; }
    void activateIgnoringOtherApps(bool) override {
        ++activations;
        if (onActivate) onActivate();
    }
    void terminate() override { ++terminations; }

    std::vector<std::string> actions;
    int activations = 0;
    bool active = false;
    // What the platform does next, such as telling the delegate that the program became active.
    std::function<void()> onActivate;
    int terminations = 0;
};

}  // namespace morvala::sim
