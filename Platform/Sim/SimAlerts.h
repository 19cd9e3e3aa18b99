#pragma once

#include <functional>
#include <vector>

#include "Platform/Alerts.h"

namespace morvala::sim {

// Records every alert shown; the user picks `answer`.
class SimAlerts final : public Alerts {
public:
    std::size_t runModal(const AlertContent& alert) override {
        shown.push_back(alert);
        if (whileShown) whileShown(alert);
        return answer;
    }

    std::vector<AlertContent> shown;
    std::size_t answer = 0;
    // Runs while the modal alert is up, when a test looks at the world at that moment.
    std::function<void(const AlertContent&)> whileShown;
};

}  // namespace morvala::sim
