#pragma once

#include <memory>
#include <string>

#include "Platform/Dispatch.h"
#include "Platform/Linux/Bus/SessionBus.h"
#include "Platform/Notifications.h"

namespace sdbus {
class IObject;
}

namespace morvala::lnx {

// Distributed notifications as one broadcast signal on the session bus, carrying the name:
// interface "com.vostra.mvk.Notifications", member "Posted", path "/com/vostra/mvk/Notifications".
// Every connection that listens gets it, the sender's own included.
class DBusNotifications final : public Notifications {
public:
    DBusNotifications(SessionBus& bus, Dispatch& dispatch);
    ~DBusNotifications() override;

    void postNotificationName(const std::string& name) override;
    std::unique_ptr<NotificationObservation> addObserver(const std::string& name, Handler handler) override;

private:
    class Observation;

    SessionBus& bus_;
    Dispatch& dispatch_;
    std::unique_ptr<sdbus::IObject> object_;
};

}  // namespace morvala::lnx
