#pragma once

#include <functional>
#include <memory>
#include <string>

namespace morvala {

// A registration with the notification center; the observer stays until this is destroyed.
class NotificationObservation {
public:
    virtual ~NotificationObservation() = default;
};

// Notifications that reach every program of the user (stands for
// NSDistributedNotificationCenter), carrying
// nothing but their name.
class Notifications {
public:
    using Handler = std::function<void()>;

    virtual ~Notifications() = default;
    // postNotificationName:object:nil userInfo:nil deliverImmediately:YES. Every observer of the
    // name, in this program and in others, is told later on its main queue.
    virtual void postNotificationName(const std::string& name) = 0;
    // addObserver:selector:name:object:nil, for notifications from any sender; the handler runs on
    // the main queue.
    [[nodiscard]] virtual std::unique_ptr<NotificationObservation> addObserver(const std::string& name, Handler handler) = 0;
};

}  // namespace morvala
