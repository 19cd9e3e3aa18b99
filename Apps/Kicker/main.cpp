// Morvala Kicker: the login item. Starts the agent next to its own bundle unless one runs.
#include <signal.h>
#include <unistd.h>

#include <sdbus-c++/Error.h>

#include "Foundation/Log.h"
#include "Kicker/Kicker.h"
#include "Platform/Linux/Files/ApplicationRegistry.h"
#include "Platform/Linux/Files/BundleLayout.h"
#include "Platform/Linux/Bus/DBusWorkspace.h"
#include "Platform/Linux/Process/JournalLog.h"
#include "Platform/Linux/Bus/SessionBus.h"
#include "Platform/Linux/Process/ThreadDispatch.h"

namespace {

// Asked to end, the kicker ends at once and normally: it holds nothing that needs winding down,
// and an agent whose start it has asked for already runs on by itself.
void endNow(int) { ::_exit(0); }

}  // namespace

int main() {
    using namespace morvala;
    struct sigaction action = {};
    action.sa_handler = endNow;
    for (int number : {SIGTERM, SIGINT}) ::sigaction(number, &action, nullptr);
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
