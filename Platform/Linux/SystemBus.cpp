/*
 * Runs the system bus connection's event loop on its own thread for this object's lifetime.
 */
#include "Platform/Linux/SystemBus.h"

namespace morvala::lnx {

SystemBus::SystemBus() : connection_(sdbus::createSystemBusConnection()) { connection_->enterEventLoopAsync(); }

SystemBus::~SystemBus() { connection_->leaveEventLoop(); }

}  // namespace morvala::lnx
