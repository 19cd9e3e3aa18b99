#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/Dispatch.h"
#include "Platform/Linux/Bus/SessionBus.h"

namespace sdbus {
class IObject;
}

namespace morvala::lnx {

// Makes the program a running application for the others: it owns the session-bus name equal
// to its bundle identifier and answers their activation and termination calls on the main queue.
class DBusApplicationPresence {
public:
    struct Handlers {
        std::function<void(unsigned options)> activate;
        std::function<void()> terminate;
    };

    DBusApplicationPresence(SessionBus& bus, Dispatch& dispatch, const std::string& bundleIdentifier, Handlers handlers);
    ~DBusApplicationPresence();
    DBusApplicationPresence(const DBusApplicationPresence&) = delete;
    DBusApplicationPresence& operator=(const DBusApplicationPresence&) = delete;

    // False when another program holds the name already (or there is no identifier).
    bool ownsName() const { return ownsName_; }

private:
    SessionBus& bus_;
    std::string name_;
    bool ownsName_ = false;
    std::shared_ptr<Handlers> handlers_;
    std::unique_ptr<sdbus::IObject> object_;
};

}  // namespace morvala::lnx
