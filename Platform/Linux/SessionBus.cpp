/*
 * Connects to the session bus and runs its event loop on sdbus's own thread for this object's
 * lifetime.
 */
#include "Platform/Linux/SessionBus.h"

namespace morvala::lnx {

SessionBus::SessionBus() : connection_(sdbus::createSessionBusConnection()) { connection_->enterEventLoopAsync(); }

SessionBus::~SessionBus() { connection_->leaveEventLoop(); }

}  // namespace morvala::lnx
