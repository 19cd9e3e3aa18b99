/*
 * Exercises the wizard's paging, its notices to bound controls, and its way of opening the
 * Bluetooth settings. That last part is a retry loop on the simulated clock: start the settings
 * program, look again every 0.1 s, and once it runs, activate it and send the reveal script on the
 * next queue turn. The tests steer the loop through the simulated settings object and count
 * starts, scripts and log lines.
 */
#include <gtest/gtest.h>

#include "tests/Preferences/PreferencesRig.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;

struct KeyRecorder final : Observer {
    void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change&) override {
        // The value is read back from the object and not taken from the change, so the getter must
        // already give the new value when the notice arrives.
        changes.push_back(keyPath + "=" + object.valueForKey(keyPath).description());
    }
    std::vector<std::string> changes;
};

class WizardTest : public ::testing::Test, protected test::PreferencesRig {
protected:
    test::LogCapture log;
};

TEST_F(WizardTest, PagesHideNextAtTheEndAndBackAtTheStart) {
    bundle.setLocalizedString("Connect device", "Connect a device");
    wizard.setHowtoMode(true);
    wizard.setStep(2);
    EXPECT_EQ(wizard.title(), "Connect a device");
    EXPECT_FALSE(wizard.nextIsHidden());
    EXPECT_FALSE(wizard.prevIsHidden());
    wizard.next();
    EXPECT_EQ(wizard.step(), 3);
    EXPECT_TRUE(wizard.nextIsHidden());
    // Next on the last page does nothing, so the step stays at 3 and never runs past the pages.
    wizard.next();
    EXPECT_EQ(wizard.step(), 3);
    wizard.back();
    wizard.back();
    // Three steps back from 3 reach 0; the further back below has no effect.
    wizard.back();
    EXPECT_EQ(wizard.step(), 0);
    EXPECT_TRUE(wizard.prevIsHidden());
    wizard.back();
    EXPECT_EQ(wizard.step(), 0);
}

TEST_F(WizardTest, BoundControlsHearOfTitleAndButtonChanges) {
    KeyRecorder recorder;
    for (const char* key : {Wizard::kTitle, Wizard::kNextIsHidden, Wizard::kPrevIsHidden})
        wizard.addObserver(recorder, key, ObservingOptionNew);
    wizard.setHowtoMode(true);
    wizard.setStep(3);
    wizard.setHowtoMode(false);
    // The recorder is a local and the wizard outlives it, so it has to be removed before the test
    // ends.
    for (const char* key : {Wizard::kTitle, Wizard::kNextIsHidden, Wizard::kPrevIsHidden}) wizard.removeObserver(recorder, key);
    // Each button key is reported once and the title twice, so setters stay silent about values
    // that did not change. No localized strings are set here, so the titles appear as their keys.
    EXPECT_EQ(recorder.changes, (std::vector<std::string>{"title=Connect device", "nextIsHidden=1", "prevIsHidden=0",
                                                          "title=Welcome to Morvala"}));
}

TEST_F(WizardTest, StartsTheSettingsProgramAndRevealsBluetoothOnceItRuns) {
    // The third start is the one that works: starts happen at 0, 0.1 and 0.2 s, and the look at
    // 0.3 s finds the program running.
    systemSettings.launchesUntilRunning = 3;
    wizard.launchBluetoothPreferences();
    EXPECT_EQ(systemSettings.launches, 1);
    machine.dispatch.advanceSeconds(0.1);
    machine.dispatch.advanceSeconds(0.1);
    EXPECT_EQ(systemSettings.launches, 3);
    EXPECT_TRUE(systemSettings.scripts.empty());
    machine.dispatch.advanceSeconds(0.1);
    // The script is sent one queue turn after the program is found running, so the queue is run
    // once more.
    machine.dispatch.runPending();

    EXPECT_EQ(log.lines(), (Lines{"Launching System Preferences...", "Launching System Preferences...",
                                  "Launching System Preferences...", "Activating Bluetooth in System Preferences..."}));
    EXPECT_EQ(systemSettings.activations, std::vector<unsigned>{kActivateIgnoringOtherApps});
    EXPECT_EQ(systemSettings.scripts, std::vector<std::string>{
        "tell application \"System Preferences\" to reveal pane id \"com.apple.preferences.Bluetooth\"\n"});
    // Another second adds no start, so the loop has ended after its success.
    machine.dispatch.advanceSeconds(1);
    EXPECT_EQ(systemSettings.launches, 3);
}

TEST_F(WizardTest, AScriptErrorIsLogged) {
    systemSettings.running = true;
    systemSettings.scriptError = "not allowed to send keystrokes";
    wizard.launchBluetoothPreferences();
    EXPECT_TRUE(systemSettings.scripts.empty());  // on the next turn of the main queue
    machine.dispatch.runPending();
    EXPECT_EQ(log.lines(), (Lines{"Activating Bluetooth in System Preferences...",
                                  "Failed AppleScript: not allowed to send keystrokes"}));
    EXPECT_EQ(systemSettings.launches, 0);
}

TEST_F(WizardTest, GivesUpOnASettingsProgramThatNeverStarts) {
    // With zero the simulated program never comes up, however often it is started.
    systemSettings.launchesUntilRunning = 0;
    wizard.launchBluetoothPreferences();
    machine.dispatch.advanceSeconds(60);
    // One start at once and 99 retries 0.1 s apart end after about ten seconds, well within the
    // minute. The empty queue then shows that no timer is left behind.
    EXPECT_EQ(systemSettings.launches, 100);
    EXPECT_TRUE(log.contains("System Preferences did not start"));
    EXPECT_EQ(machine.dispatch.pendingCount(), 0u);
}

TEST_F(WizardTest, WithNoSettingsProgramInstalledAnAlertSaysWhatToInstall) {
    systemSettings.installed = false;
    wizard.launchBluetoothPreferences();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "No Bluetooth settings program is installed");
    EXPECT_EQ(alerts.shown[0].informativeText, "Install the settings.");
    EXPECT_EQ(alerts.shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(log.lines(), Lines{"No Bluetooth settings program is installed"});
    // Longer than a full run of retries would take, so a loop started by mistake would show.
    machine.dispatch.advanceSeconds(15);
    EXPECT_EQ(systemSettings.launches, 0) << "nothing to start, and no retries";
    EXPECT_EQ(machine.dispatch.pendingCount(), 0u);

    // Installed meanwhile: the next click starts it.
    systemSettings.installed = true;
    wizard.launchBluetoothPreferences();
    EXPECT_EQ(systemSettings.launches, 1);
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(WizardTest, ASecondClickWhileWaitingDoesNotDoubleTheRetries) {
    systemSettings.launchesUntilRunning = 0;
    wizard.launchBluetoothPreferences();
    wizard.launchBluetoothPreferences();
    machine.dispatch.advanceSeconds(0.55);
    // Both clicks start the program at once, which makes 2, and a single series of retries adds 5
    // by 0.5 s. Two series would give 12.
    EXPECT_EQ(systemSettings.launches, 7);
}

}  // namespace
}  // namespace morvala
