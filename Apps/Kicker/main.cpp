// Morvala Kicker: the login item. Starts the agent next to its own bundle unless one runs.
#include <sdbus-c++/Error.h>

#include "Foundation/Log.h"
#include "Kicker/Kicker.h"
#include "Platform/Linux/Files/ApplicationRegistry.h"
#include "Platform/Linux/Files/BundleLayout.h"
#include "Platform/Linux/Bus/DBusWorkspace.h"
#include "Platform/Linux/Process/JournalLog.h"
#include "Platform/Linux/Bus/SessionBus.h"
#include "Platform/Linux/Process/ThreadDispatch.h"

int main() {
    using namespace morvala;
    lnx::logToJournal("Morvala Kicker");
    try {
        // No event loop: the running list is read once, when the workspace is made.
        lnx::ThreadDispatch dispatch;
        lnx::SessionBus bus;
        lnx::DBusWorkspace workspace(bus, dispatch, lnx::ApplicationRegistry({}));
        return Kicker::run(workspace, lnx::BundleLayout::mainBundlePath());
    } catch (const sdbus::Error& error) {
        Log::info("Unable to reach the session bus: %@", error.getMessage());
    }
    return 0;
}
