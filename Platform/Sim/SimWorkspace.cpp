/*
 * Answers workspace calls from state a test has scripted, and keeps each launch request and URL
 * for the test to read. A launch leaves the running list alone. That list changes through
 * addRunning and removeRunning, which notify the observers once it is updated.
 */
#include "Platform/Sim/SimWorkspace.h"

#include <algorithm>

namespace morvala::sim {

std::string SimWorkspace::absolutePathForAppBundleWithIdentifier(const std::string& bundleIdentifier) {
    auto it = installed_.find(bundleIdentifier);
    return it == installed_.end() ? "" : it->second;
}

bool SimWorkspace::launchAppWithBundleIdentifier(const std::string& bundleIdentifier, unsigned options) {
    // Recorded before the outcome is decided, so refused launches are listed too.
    launches_.push_back({bundleIdentifier, options});
    return launchesSucceed_ && installed_.count(bundleIdentifier) != 0;
}

bool SimWorkspace::launchApplicationAtURL(const std::string& bundlePath, unsigned options, std::string& error) {
    launches_.push_back({bundlePath, options});
    // Unlike a launch by identifier, a path need not belong to an installed bundle.
    if (!launchesSucceed_) error = kLaunchError;
    return launchesSucceed_;
}

bool SimWorkspace::openURL(const std::string& url) {
    openedURLs_.push_back(url);
    return true;
}

std::shared_ptr<SimRunningApplication> SimWorkspace::addRunning(const std::string& bundleIdentifier, const std::string& bundlePath) {
    auto application = std::make_shared<SimRunningApplication>(bundleIdentifier, bundlePath);
    running_.push_back(application);
    runningApplicationsChanged();
    return application;
}

void SimWorkspace::removeRunning(const std::shared_ptr<RunningApplication>& application) {
    std::erase(running_, application);
    runningApplicationsChanged();
}

}  // namespace morvala::sim
