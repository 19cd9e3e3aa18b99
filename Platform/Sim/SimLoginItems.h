#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/LoginItems.h"

namespace morvala::sim {

// Login items that remember their state and each call; enabling an item that is off runs the
// test's start hook, as the platform starts a newly enabled item at once.
class SimLoginItems final : public LoginItems {
public:
    struct Call {
        std::string bundleIdentifier;
        bool enabled;
        bool operator==(const Call&) const = default;
    };

    bool setEnabled(const std::string& bundleIdentifier, bool enabled) override {
        calls.push_back({bundleIdentifier, enabled});
        if (!succeed) return false;
        const bool wasEnabled = states[bundleIdentifier];
        states[bundleIdentifier] = enabled;
        if (enabled && !wasEnabled && onStart) onStart(bundleIdentifier);
        return true;
    }

    std::vector<Call> calls;
    std::map<std::string, bool> states;  // by bundle identifier, as last set
    bool succeed = true;
    std::function<void(const std::string& bundleIdentifier)> onStart;
};

}  // namespace morvala::sim
