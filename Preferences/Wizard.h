#pragma once

#include <string>

#include "Foundation/Observation.h"
#include "Platform/Dispatch.h"

namespace morvala {

class Alerts;
class Bundle;
class Config;
class SystemSettings;

// The setup wizard's controller: which of its four pages shows, its title and which of Next and
// Back are hidden (all observable for the window's bindings), and opening the system's
// Bluetooth settings.
class Wizard final : public Observable {
public:
    static constexpr const char* kHowtoMode = "howtoMode";
    static constexpr const char* kStep = "step";
    static constexpr const char* kTitle = "title";
    static constexpr const char* kNextIsHidden = "nextIsHidden";
    static constexpr const char* kPrevIsHidden = "prevIsHidden";
    static constexpr int kLastStep = 3;
    static constexpr const char* kSystemPreferencesBundleId = "com.apple.systempreferences";
    static constexpr const char* kNoSettingsProgram = "No Bluetooth settings program is installed";

    struct Parts {
        Dispatch& dispatch;
        const Bundle& bundle;
        Config& config;
        SystemSettings& systemSettings;
        Alerts& alerts;
    };
    explicit Wizard(Parts parts) : parts_(parts) {}
    ~Wizard() override;

    bool howtoMode() const { return howtoMode_; }
    void setHowtoMode(bool howtoMode);
    int step() const { return step_; }
    // Steps outside 0 to 3 are ignored.
    void setStep(int step);
    // The controls that change pages.
    void next() { setStep(step_ + 1); }
    void back() { setStep(step_ - 1); }

    Config& config() const { return parts_.config; }
    std::string title() const;
    bool nextIsHidden() const { return step_ == kLastStep; }
    bool prevIsHidden() const { return step_ == 0; }

    // Starts the settings program if needed, waiting for it in steps of 0.1 s, then asks it to
    // show its Bluetooth pane. With none installed, an alert says what to install.
    void launchBluetoothPreferences();

    Value valueForKey(const std::string& key) const override;

private:
    void revealBluetoothPane();

    Parts parts_;
    bool howtoMode_ = false;
    int step_ = 0;
    int launchAttempts_ = 0;
    DelayedTaskId retry_ = 0;
};

}  // namespace morvala
