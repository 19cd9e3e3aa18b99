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
        std::function<void()> reopen;
    };

    DBusApplicationPresence(SessionBus& bus, Dispatch& dispatch, const std::string& bundleIdentifier, Handlers handlers);
    ~DBusApplicationPresence();
    DBusApplicationPresence(const DBusApplicationPresence&) = delete;
    DBusApplicationPresence& operator=(const DBusApplicationPresence&) = delete;

    // False when another program holds the name already (or there is no identifier). Decided
    // once, when this is made: the program that owns the name is the one that runs.
    bool ownsName() const { return ownsName_; }

    // Asks the program that owns the name to come forward as a reopened application; false when
    // none could be reached.
    static bool reopen(SessionBus& bus, const std::string& bundleIdentifier);

private:
    SessionBus& bus_;
    std::string name_;
    bool ownsName_ = false;
    std::shared_ptr<Handlers> handlers_;
    std::unique_ptr<sdbus::IObject> object_;
};

}  // namespace morvala::lnx
