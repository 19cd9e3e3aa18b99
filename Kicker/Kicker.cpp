#include "Kicker/Kicker.h"

#include <filesystem>

#include "Foundation/Log.h"

namespace morvala {

namespace {

// A bundle location's folder path, without trailing separators.
std::filesystem::path bundleFolder(const std::string& bundlePath) {
    std::filesystem::path path(bundlePath);
    return path.has_filename() ? path : path.parent_path();
}

}  // namespace

int Kicker::run(Workspace& workspace, const std::string& bundlePath) {
    // The agent counts by its bundle folder name alone, wherever it lies.
    for (const auto& application : workspace.runningApplications()) {
        const std::string location = application->bundleURL();
        if (bundleFolder(location).filename() == kAgentBundleName) {
            Log::info("Morvala Agent is allready working: %@", location);
            return 0;
        }
    }

    const std::string agent = (bundleFolder(bundlePath).parent_path() / kAgentBundleName).string();
    Log::info("Launching %@", agent);
    std::string error;
    if (!workspace.launchApplicationAtURL(agent, kLaunchWithoutAddingToRecents, error)) {
        Log::info("Failed to launch Agent: %@", error);
    }
    return 0;
}

}  // namespace morvala
