#pragma once

#include <string>
#include <vector>

#include "Platform/UserNotifications.h"

namespace morvala::sim {

// Records every notification; a desktop with a notification service unless the test says not.
class SimUserNotifications final : public UserNotifications {
public:
    struct Delivered {
        std::string title;
        std::string informativeText;
    };
    bool deliverNotification(const std::string& title, const std::string& informativeText) override {
        if (!serviceRuns) return false;
        delivered.push_back({title, informativeText});
        return true;
    }

    bool serviceRuns = true;
    std::vector<Delivered> delivered;
};

}  // namespace morvala::sim
