#pragma once

#include <memory>

#include <sdbus-c++/IConnection.h>

#include "Platform/Linux/Bus/BusEventLoop.h"

namespace morvala::lnx {

// The program's one connection to the D-Bus session bus, with its own event-loop thread.
// Handlers of incoming messages run on that thread; adapters hand their work to the main queue.
class SessionBus {
public:
    // Throws sdbus::Error when there is no session bus.
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    sdbus::IConnection& connection() { return *connection_; }

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    BusEventLoop loop_;
};

}  // namespace morvala::lnx
