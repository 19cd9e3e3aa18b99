/*
 * Stores usage events and enabled switches in order, and the last application id and key, in
 * public fields for a test to read.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Platform/Metricore.h"

namespace morvala::sim {

// Keeps the usage events it is given; nothing is sent anywhere.
class SimMetricore final : public Metricore {
public:
    void sendEvent(const std::string& event, const std::string& stringValue) override { events.emplace_back(event, stringValue); }
    // The switch is recorded but not applied: events sent after setEnabled(false) are still kept.
    void setEnabled(bool enabled) override { enabledCalls.push_back(enabled); }
    void setApplicationId(const std::string& id) override { applicationId = id; }
    void setApplicationKey(const std::string& key) override { applicationKey = key; }

    std::vector<std::pair<std::string, std::string>> events;
    std::vector<bool> enabledCalls;
    std::string applicationId;
    std::string applicationKey;
};

}  // namespace morvala::sim
