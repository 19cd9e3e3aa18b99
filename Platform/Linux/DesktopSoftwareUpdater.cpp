/*
 * Hands an update check over to a graphical updater found on the PATH, trying the candidates in
 * list order.
 */
#include "Platform/Linux/DesktopSoftwareUpdater.h"

#include "Foundation/Log.h"
#include "Platform/Linux/DetachedProcess.h"

namespace morvala::lnx {

std::vector<DesktopSoftwareUpdater::Program> DesktopSoftwareUpdater::standardPrograms() {
    return {{"gnome-software", {"--mode=updates"}}, {"plasma-discover", {"--mode", "update"}}, {"update-manager", {}}};
}

void DesktopSoftwareUpdater::checkForUpdates() {
    for (const Program& program : programs_) {
        const std::string path = findInPath(program.name);
        if (path.empty()) continue;
        Log::info("Checking for updates of %@ with %@", bundlePath_, path);
        if (!startDetached(path, program.arguments)) Log::info("Unable to start %@", path);
        // The first program found ends the search even if it failed to start; later candidates are
        // tried only when earlier ones are absent.
        return;
    }
    Log::info("No software updater is installed: Morvala is updated with the system's packages");
}

}  // namespace morvala::lnx
