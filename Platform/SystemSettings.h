#pragma once

#include <optional>
#include <string>

namespace morvala {

// The system's settings program ("com.apple.systempreferences") and its scripting, with which the
// setup wizard shows the Bluetooth settings.
class SystemSettings {
public:
    static constexpr const char* kRevealBluetoothScript =
        "tell application \"System Preferences\" to reveal pane id \"com.apple.preferences.Bluetooth\"\n";

    virtual ~SystemSettings() = default;
    // runningApplicationsWithBundleIdentifier: whether the settings program runs now.
    virtual bool isRunning() const = 0;
    // launchAppByBundleId: starts it without waiting for it; false, after logging why, when it
    // cannot be started.
    virtual bool launch() = 0;
    // activateWithOptions: on the first running instance; nothing when none runs.
    virtual void activate(unsigned options) = 0;
    // NSAppleScript initWithSource: and executeAndReturnError:, run synchronously. Nothing when the
    // script ran; otherwise the error information as text.
    virtual std::optional<std::string> executeScript(const std::string& source) = 0;
};

}  // namespace morvala
