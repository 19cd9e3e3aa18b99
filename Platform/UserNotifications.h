#pragma once

#include <string>

namespace morvala {

// The desktop's notifications for the user (stands for NSUserNotificationCenter
// deliverNotification:): a short message shown beside whatever the user is doing, which goes by
// itself.
class UserNotifications {
public:
    virtual ~UserNotifications() = default;
    // Shows one notification: a title and one sentence. False when no notification service took
    // it, so that the caller can say it another way.
    virtual bool deliverNotification(const std::string& title, const std::string& informativeText) = 0;
};

}  // namespace morvala
