#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Workspace.h"

namespace morvala::sim {

// A running application that writes down what it was asked.
class SimRunningApplication final : public RunningApplication {
public:
    SimRunningApplication(std::string bundleIdentifier, std::string bundlePath)
        : bundleIdentifier_(std::move(bundleIdentifier)), bundlePath_(std::move(bundlePath)) {}

    std::string bundleIdentifier() const override { return bundleIdentifier_; }
    std::string bundleURL() const override { return bundlePath_; }
    bool activateWithOptions(unsigned options) override {
        activations.push_back(options);
        return true;
    }
    bool terminate() override {
        ++terminations;
        return true;
    }

    std::vector<unsigned> activations;
    int terminations = 0;

private:
    std::string bundleIdentifier_;
    std::string bundlePath_;
};

// One launch request, as the workspace received it.
struct SimLaunch {
    std::string target;  // the bundle identifier, or the bundle path for launches by location
    unsigned options;
};

// The running list, the installed bundles and the launches, all scripted by the test. Changes
// of the running list are told to observers at once.
class SimWorkspace final : public Workspace {
public:
    std::vector<std::shared_ptr<RunningApplication>> runningApplications() const override { return running_; }
    std::string absolutePathForAppBundleWithIdentifier(const std::string& bundleIdentifier) override;
    bool launchAppWithBundleIdentifier(const std::string& bundleIdentifier, unsigned options) override;
    bool launchApplicationAtURL(const std::string& bundlePath, unsigned options, std::string& error) override;
    bool openURL(const std::string& url) override;

    // Script.
    void install(const std::string& bundleIdentifier, std::string bundlePath) { installed_[bundleIdentifier] = std::move(bundlePath); }
    void setLaunchesSucceed(bool succeed) { launchesSucceed_ = succeed; }
    // The error a refused launch by location reports.
    static constexpr const char* kLaunchError = "The application could not be launched.";
    std::shared_ptr<SimRunningApplication> addRunning(const std::string& bundleIdentifier, const std::string& bundlePath = "");
    void removeRunning(const std::shared_ptr<RunningApplication>& application);

    const std::vector<SimLaunch>& launches() const { return launches_; }
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

private:
    std::vector<std::shared_ptr<RunningApplication>> running_;
    std::map<std::string, std::string> installed_;
    std::vector<SimLaunch> launches_;
    std::vector<std::string> openedURLs_;
    bool launchesSucceed_ = true;
};

}  // namespace morvala::sim
