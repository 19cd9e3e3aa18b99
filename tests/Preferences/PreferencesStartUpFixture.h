/*
 * Gives the start-up tests a common base: the rig, a log capture and short helpers to prepare a
 * user, launch and search the log. A test first fills the store, then calls launch.
 */
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Preferences/PreferencesRig.h"
#include "tests/Support/LogCapture.h"

namespace morvala::test {

using Lines = std::vector<std::string>;
using sim::SimLoginItems;
using Type = ProcessApplicationType;

constexpr const char* kKicker = PreferencesAppDelegate::kKickerBundleId;
constexpr const char* kAgent = PreferencesAppDelegate::kAgentBundleId;

// An address of "1" gives the title "Phone 1" and an empty hot key.
inline Value deviceEntry(const std::string& address) {
    Value entry = Value::dictionary();
    entry.set("address", address);
    entry.set("title", "Phone " + address);
    entry.set("type", "phone");
    entry.set("hotkey", Value::dictionary());
    return entry;
}

class PreferencesStartUp : public ::testing::Test, protected PreferencesRig {
protected:
    // A user who has been through the wizard, with the agent running.
    void laterRun() {
        prefs.config.setValue(true, "WizardWasDisplayed");
        workspace.addRunning(kAgent);
    }
    // Runs the work queued by start-up but does not move the clock, so the one second agent check
    // is still ahead.
    void launch() {
        delegate.applicationDidFinishLaunching();
        machine.dispatch.runPending();
    }
    bool logged(const std::string& line) const { return log.contains(line); }

    LogCapture log;
};

}  // namespace morvala::test
