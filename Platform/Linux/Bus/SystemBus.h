#pragma once

#include <memory>

#include <sdbus-c++/IConnection.h>

#include "Platform/Linux/Bus/BusEventLoop.h"

namespace morvala::lnx {

// The agent's connection to the D-Bus system bus (bluetoothd), with its own event-loop thread.
// Handlers of incoming messages run on that thread; adapters hand their work to the main queue.
class SystemBus {
public:
    // Throws sdbus::Error when there is no system bus.
    SystemBus();
    ~SystemBus();
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;

    sdbus::IConnection& connection() { return *connection_; }

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    BusEventLoop loop_;
};

}  // namespace morvala::lnx
