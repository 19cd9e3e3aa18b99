/*
 * Blocks a dedicated thread in the connection's event loop; destruction asks the loop to leave
 * before joining, as the join could otherwise wait forever.
 */
#include "Platform/Linux/Bus/BusEventLoop.h"

#include <sdbus-c++/Error.h>

namespace morvala::lnx {

BusEventLoop::BusEventLoop(sdbus::IConnection& connection, std::function<void()> lost)
    : connection_(connection), thread_([this, lost = std::move(lost)] {
          try {
              connection_.enterEventLoop();
          } catch (const sdbus::Error&) {
              if (lost) lost();
          }
      }) {}

BusEventLoop::~BusEventLoop() {
    connection_.leaveEventLoop();
    thread_.join();
}

}  // namespace morvala::lnx
