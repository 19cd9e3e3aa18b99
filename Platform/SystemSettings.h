#pragma once

#include <optional>
#include <string>

namespace morvala {

// The desktop's settings program and its scripting, with which the setup wizard shows the
// Bluetooth settings (stands for "com.apple.systempreferences").
class SystemSettings {
public:
    static constexpr const char* kRevealBluetoothScript =
        "tell application \"System Preferences\" to reveal pane id \"com.apple.preferences.Bluetooth\"\n";

    virtual ~SystemSettings() = default;
    // Whether a settings program is installed at all.
    virtual bool isInstalled() const = 0;
    // For the user when none is: what to install, in one sentence.
    virtual std::string whatToInstall() const = 0;
    // Whether the settings program runs now.
    virtual bool isRunning() const = 0;
    // Starts it without waiting for it; false, after logging why, when it cannot be started.
    virtual bool launch() = 0;
    // Brings the first running instance to the front; nothing when none runs.
    virtual void activate(unsigned options) = 0;
    // Runs the script synchronously. Nothing when the script ran; otherwise the error information
    // as text (stands for NSAppleScript initWithSource: and executeAndReturnError:).
    virtual std::optional<std::string> executeScript(const std::string& source) = 0;
};

}  // namespace morvala
