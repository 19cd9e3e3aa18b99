#pragma once

#include <string>

#include "Platform/UserNotifications.h"

namespace sdbus {
class IConnection;
}

namespace morvala::lnx {

// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus), under the program's name and icon.
class DesktopUserNotifications final : public UserNotifications {
public:
    DesktopUserNotifications(sdbus::IConnection& connection, std::string applicationName, std::string iconName)
        : connection_(connection), applicationName_(std::move(applicationName)), iconName_(std::move(iconName)) {}

    // Waits for the service's answer, a moment at most; false, after logging why, without one.
    bool deliverNotification(const std::string& title, const std::string& informativeText) override;

private:
    sdbus::IConnection& connection_;
    std::string applicationName_;
    std::string iconName_;
};

}  // namespace morvala::lnx
