#pragma once

#include <functional>
#include <thread>

#include <sdbus-c++/IConnection.h>

namespace morvala::lnx {

// Runs a bus connection's event loop on a thread of its own until the connection is left or the
// bus goes away; then `lost` runs on that thread. (sdbus-c++'s own loop thread ends the whole
// program with std::terminate when the bus disconnects.)
class BusEventLoop {
public:
    BusEventLoop(sdbus::IConnection& connection, std::function<void()> lost);
    ~BusEventLoop();
    BusEventLoop(const BusEventLoop&) = delete;
    BusEventLoop& operator=(const BusEventLoop&) = delete;

private:
    sdbus::IConnection& connection_;
    std::thread thread_;
};

}  // namespace morvala::lnx
