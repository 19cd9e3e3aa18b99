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

    std::vector<std::pair<std::string, std::string>> events;
};

}  // namespace morvala::sim
