#pragma once

#include <vector>

#include "Platform/Alerts.h"

namespace morvala::sim {

// Records every alert shown; the user picks `answer`.
class SimAlerts final : public Alerts {
public:
    std::size_t runModal(const AlertContent& alert) override {
        shown.push_back(alert);
        return answer;
    }

    std::vector<AlertContent> shown;
    std::size_t answer = 0;
};

}  // namespace morvala::sim
