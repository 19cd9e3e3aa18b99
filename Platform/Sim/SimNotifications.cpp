/*
 * Delivers posts through weak registrations. The Observation handed to the observer is the lasting
 * owner, so destroying it is what unsubscribes.
 */
#include "Platform/Sim/SimNotifications.h"

#include <algorithm>

namespace morvala::sim {

class SimNotifications::Observation final : public NotificationObservation {
public:
    explicit Observation(std::shared_ptr<Registration> registration) : registration_(std::move(registration)) {}

private:
    std::shared_ptr<Registration> registration_;
};

void SimNotifications::postNotificationName(const std::string& name) {
    posted_.push_back(name);
    // Destroying an Observation leaves its expired entry behind; each post clears these out.
    std::erase_if(registrations_, [](const std::weak_ptr<Registration>& r) { return r.expired(); });
    for (const auto& weak : registrations_) {
        auto registration = weak.lock();
        if (!registration || registration->name != name) continue;
        // Captures the weak reference, so a queued task does not keep a removed observer alive,
        // and looks again when it runs.
        dispatch_.mainQueue().async([weak] {
            if (auto alive = weak.lock()) alive->handler();
        });
    }
}

std::unique_ptr<NotificationObservation> SimNotifications::addObserver(const std::string& name, Handler handler) {
    auto registration = std::make_shared<Registration>(Registration{name, std::move(handler)});
    registrations_.push_back(registration);
    return std::make_unique<Observation>(std::move(registration));
}

}  // namespace morvala::sim
