#include "Platform/Linux/Bus/SessionBus.h"

#include "Foundation/Log.h"

namespace morvala::lnx {

SessionBus::SessionBus()
    : connection_(sdbus::createSessionBusConnection()),
      // The session is ending: the display goes next, and the program with it.
      loop_(*connection_, [] { Log::info("The D-Bus session bus has gone away: the other programs can no longer be reached."); }) {}

SessionBus::~SessionBus() = default;

}  // namespace morvala::lnx
