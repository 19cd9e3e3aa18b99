#pragma once

#include <string>

#include "Platform/Workspace.h"

namespace morvala {

// Finds, starts and brings forward another program by its bundle identifier.
class Tools {
public:
    Tools() = delete;

    // Whether a running application has exactly this identifier (letter case counts).
    static bool findRunningAppByBundleId(Workspace& workspace, const std::string& bundleIdentifier);
    // Starts the installed application without waiting for it; false when none is installed or
    // the platform refuses.
    static bool launchAppByBundleId(Workspace& workspace, const std::string& bundleIdentifier);
    // Brings every running application with this identifier to the front, even while another
    // application is active.
    static void activateAppByBundleId(Workspace& workspace, const std::string& bundleIdentifier);
};

}  // namespace morvala
