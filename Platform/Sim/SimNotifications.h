#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/Dispatch.h"
#include "Platform/Notifications.h"

namespace morvala::sim {

// One notification center for every simulated program in a test. A post reaches each observer
// of the name, later, as a task on the main queue; observers removed before then hear nothing.
class SimNotifications final : public Notifications {
public:
    explicit SimNotifications(Dispatch& dispatch) : dispatch_(dispatch) {}

    void postNotificationName(const std::string& name) override;
    std::unique_ptr<NotificationObservation> addObserver(const std::string& name, Handler handler) override;

    // Names posted so far, in order.
    const std::vector<std::string>& posted() const { return posted_; }

private:
    struct Registration {
        std::string name;
        Handler handler;
    };
    class Observation;

    Dispatch& dispatch_;
    std::vector<std::weak_ptr<Registration>> registrations_;
    std::vector<std::string> posted_;
};

}  // namespace morvala::sim
