#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/Observation.h"
#include "Foundation/Value.h"

namespace morvala {

// Brings the program to the front even when another one is active (stands for
// NSApplicationActivateIgnoringOtherApps).
constexpr unsigned kActivateIgnoringOtherApps = 2;
// Returns once the launch has started (stands for NSWorkspaceLaunchAsync).
constexpr unsigned kLaunchAsync = 0x10000;
// Keeps the launch out of the recently used programs (stands for
// NSWorkspaceLaunchWithoutAddingToRecents).
constexpr unsigned kLaunchWithoutAddingToRecents = 0x100;

// One running program with a bundle (stands for NSRunningApplication).
class RunningApplication : public ValueObject {
public:
    virtual std::string bundleIdentifier() const = 0;
    // bundleURL, as a path.
    virtual std::string bundleURL() const = 0;
    // activateWithOptions:; true when the request reached the program.
    virtual bool activateWithOptions(unsigned options) = 0;
    // terminate: asks the program to quit; true when the request reached it.
    virtual bool terminate() = 0;

    std::string description() const override { return bundleIdentifier() + " (" + bundleURL() + ")"; }
};

// The desktop's programs: the running ones, the registry of installed ones, launching, and
// opening URLs (stands for NSWorkspace).
// Observable key "runningApplications" (an array of RunningApplication objects); its observers
// are told on the main queue whenever the list changes.
class Workspace : public Observable {
public:
    static constexpr const char* kRunningApplications = "runningApplications";

    // In the platform's order.
    virtual std::vector<std::shared_ptr<RunningApplication>> runningApplications() const = 0;
    // absolutePathForAppBundleWithIdentifier:; empty when no installed bundle has it.
    virtual std::string absolutePathForAppBundleWithIdentifier(const std::string& bundleIdentifier) = 0;
    // launchAppWithBundleIdentifier:options:additionalEventParamDescriptor:nil launchIdentifier:NULL;
    // true when the launch was started.
    virtual bool launchAppWithBundleIdentifier(const std::string& bundleIdentifier, unsigned options) = 0;
    // launchApplicationAtURL:options:configuration:nil error:; true when the launch was started,
    // otherwise false with the error's description in `error`.
    virtual bool launchApplicationAtURL(const std::string& bundlePath, unsigned options, std::string& error) = 0;
    // openURL:; true when a program was asked to open it.
    virtual bool openURL(const std::string& url) = 0;

    Value valueForKey(const std::string& key) const override {
        if (key != kRunningApplications) return Value();
        Value list = Value::array();
        for (auto& application : runningApplications()) list.append(Value(std::shared_ptr<ValueObject>(application)));
        return list;
    }

protected:
    void runningApplicationsChanged() { didChangeValueForKey(kRunningApplications); }
};

}  // namespace morvala
