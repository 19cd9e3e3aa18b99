/*
 * Looks up programs by bundle identifier through the Workspace it is handed and keeps no state of
 * its own, so each call asks the workspace afresh.
 */
#include "Common/Tools.h"

#include "Foundation/Log.h"

namespace morvala {

bool Tools::findRunningAppByBundleId(Workspace& workspace, const std::string& bundleIdentifier) {
    for (const auto& application : workspace.runningApplications()) {
        if (application->bundleIdentifier() == bundleIdentifier) return true;
    }
    return false;
}

bool Tools::launchAppByBundleId(Workspace& workspace, const std::string& bundleIdentifier) {
    const std::string path = workspace.absolutePathForAppBundleWithIdentifier(bundleIdentifier);
    // An empty path means not installed. The path serves only this test and the log line; the
    // launch goes by identifier.
    if (path.empty()) {
        Log::info("Unable to find bundle with id: %@", bundleIdentifier);
        return false;
    }
    Log::info("Launching app '%@' from '%@'", bundleIdentifier, path);
    return workspace.launchAppWithBundleIdentifier(bundleIdentifier, kLaunchAsync);
}

void Tools::activateAppByBundleId(Workspace& workspace, const std::string& bundleIdentifier) {
    for (const auto& application : workspace.runningApplications()) {
        // No early return, as several instances can share one identifier.
        if (application->bundleIdentifier() != bundleIdentifier) continue;
        Log::info("Force-activating app '%@'", bundleIdentifier);
        application->activateWithOptions(kActivateIgnoringOtherApps);
    }
}

}  // namespace morvala
