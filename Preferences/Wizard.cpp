/*
 * Holds the wizard's page and mode and announces each change under the keys that valueForKey
 * answers, so bound controls can read the new values. Opening the Bluetooth settings is a separate
 * path: launchBluetoothPreferences calls itself through a delayed task until the settings program
 * runs, then hands over to revealBluetoothPane.
 */
#include "Preferences/Wizard.h"

#include "Foundation/Log.h"
#include "Platform/Alerts.h"
#include "Platform/Bundle.h"
#include "Platform/SystemSettings.h"
#include "Platform/Workspace.h"

namespace morvala {
namespace {

// A settings program that has not shown up after this many starts (ten seconds) is not coming.
constexpr int kMaxLaunchAttempts = 100;

}  // namespace

// The pending retry captures this and must not fire after destruction.
Wizard::~Wizard() { parts_.dispatch.cancel(retry_); }

void Wizard::setHowtoMode(bool howtoMode) {
    howtoMode_ = howtoMode;
    didChangeValueForKey(kHowtoMode);
    // The title is derived from the mode, so it changes along with it.
    didChangeValueForKey(kTitle);
}

void Wizard::setStep(int step) {
    // next() on page 3 asks for 4 and back() on page 0 for -1; both end here without a
    // notification.
    if (step < 0 || step > kLastStep) return;
    step_ = step;
    didChangeValueForKey(kStep);
    didChangeValueForKey(kNextIsHidden);
    didChangeValueForKey(kPrevIsHidden);
}

std::string Wizard::title() const {
    return parts_.bundle.localizedString(howtoMode_ ? "Connect device" : "Welcome to Morvala");
}

Value Wizard::valueForKey(const std::string& key) const {
    if (key == kHowtoMode) return howtoMode_;
    if (key == kStep) return step_;
    if (key == kTitle) return title();
    if (key == kNextIsHidden) return nextIsHidden();
    if (key == kPrevIsHidden) return prevIsHidden();
    return Value();
}

void Wizard::launchBluetoothPreferences() {
    // A second click while waiting restarts the wait instead of running two.
    parts_.dispatch.cancel(retry_);
    retry_ = 0;
    if (!parts_.systemSettings.isRunning() && !parts_.systemSettings.isInstalled()) {
        // Asking again every tenth of a second for ten seconds would start nothing and say nothing.
        Log::info("%s", kNoSettingsProgram);
        launchAttempts_ = 0;
        parts_.alerts.runModal({parts_.bundle.localizedString(kNoSettingsProgram), parts_.systemSettings.whatToInstall(),
                                {parts_.bundle.localizedString("OK")}, AlertStyle::Informational});
        return;
    }
    if (!parts_.systemSettings.isRunning()) {
        // Calls 1 to 100 each launch and wait 0.1 seconds; the 101st gives up. Resetting the count
        // gives a later click its full number of attempts.
        if (++launchAttempts_ > kMaxLaunchAttempts) {
            Log::info("System Preferences did not start");
            launchAttempts_ = 0;
            return;
        }
        Log::info("Launching System Preferences...");
        parts_.systemSettings.launch();
        retry_ = parts_.dispatch.after(milliseconds(100), [this] { launchBluetoothPreferences(); });
        return;
    }
    launchAttempts_ = 0;
    parts_.dispatch.mainQueue().async([this] { revealBluetoothPane(); });
}

void Wizard::revealBluetoothPane() {
    Log::info("Activating Bluetooth in System Preferences...");
    parts_.systemSettings.activate(kActivateIgnoringOtherApps);
    // A returned value is the script's error; an empty one means it ran.
    if (auto error = parts_.systemSettings.executeScript(SystemSettings::kRevealBluetoothScript))
        Log::info("Failed AppleScript: %@", *error);
}

}  // namespace morvala
