/*
 * Opens the system-bus connection before the loop thread that borrows it; destruction stops that
 * loop before releasing the connection.
 */
#include "Platform/Linux/Bus/SystemBus.h"

#include "Foundation/Log.h"

namespace morvala::lnx {

SystemBus::SystemBus()
    : connection_(sdbus::createSystemBusConnection()),
      loop_(*connection_, [] { Log::info("The D-Bus system bus has gone away: bluetoothd can no longer be reached."); }) {}

SystemBus::~SystemBus() = default;

}  // namespace morvala::lnx
