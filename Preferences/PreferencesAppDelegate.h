#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Foundation/Observation.h"
#include "Platform/Dispatch.h"

namespace morvala {

class Alerts;
class Appearance;
class Application;
class Bundle;
class Config;
class Devices;
class LoginItems;
class PaneView;
class PreferencesWindow;
class ProcessType;
class Updater;
class Wizard;
class WizardWindow;
class Workspace;

// The preferences program's application delegate: its start-up, keeping the agent running, the
// login item and the Dock icon, the tabs of the preferences window, the commands the agent
// leaves in the store, and the setup wizard.
class PreferencesAppDelegate final : public Observer {
public:
    static constexpr const char* kAgentBundleId = "com.vostra.mvk.agent.site";
    static constexpr const char* kKickerBundleId = "com.vostra.mvk.kicker.site";
    static constexpr int kGeneralTab = 0;
    static constexpr int kDevicesTab = 1;
    static constexpr int kThemesTab = 2;

    // The platform services and the objects of the main window layout, none of them owned.
    struct Parts {
        Dispatch& dispatch;
        const Bundle& bundle;
        std::string bundlePath;
        Config& config;
        Workspace& workspace;
        Application& application;
        LoginItems& loginItems;
        ProcessType& processType;
        Appearance& appearance;
        Updater& updater;
        Alerts& alerts;
        PreferencesWindow& window;
        Devices& devices;
        Wizard& wizard;
        WizardWindow& wizardWindow;
    };
    explicit PreferencesAppDelegate(Parts parts);
    ~PreferencesAppDelegate() override;
    PreferencesAppDelegate(const PreferencesAppDelegate&) = delete;
    PreferencesAppDelegate& operator=(const PreferencesAppDelegate&) = delete;

    void applicationDidFinishLaunching();
    bool applicationShouldHandleReopen() const { return true; }
    void applicationDidBecomeActive();
    void applicationActivated();
    void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) override;
    // For every window of the program; `wizard` is the closing window's controller when it is the
    // setup wizard's window, nullptr otherwise.
    void windowWillClose(const Wizard* wizard);

    Wizard& wizard() const { return parts_.wizard; }
    std::size_t countOfDevices() const;
    bool agentIsLaunched() const { return agentIsLaunched_; }
    void setAgentIsLaunched(bool launched) { agentIsLaunched_ = launched; }

    // The tab buttons' action: the sender's tag.
    void switchTab(int tag) { selectTab(tag); }
    void selectTab(long index);
    void launchOrTerminateAgent(bool launch);
    void toggleDockIconVisibleDelayed(bool delayed);
    void setDockIconVisible(bool visible);

    void displayPreferences();
    // From the how-to-connect button (`fromButton`) the short wizard, from the menu the full one.
    void displayWizard(bool fromButton);
    void displayFullWizard();
    void displayShortWizard();

private:
    void writeAltHotKeys();
    void defaultDarkMode();
    void setLoginItemEnabled(bool enabled);
    void agentCommandChanged(const Value& command);
    // The agent ended on an error at its start: shown once, and no agent is started again
    // until the user asks or the transport setting changes.
    void watchAgentStarts();
    bool agentFailedToStart() const;
    void agentStartFailed(const Value& failure);
    void tryAgentAgain(const char* reason);
    void checkForUpdatesChanged();

    Parts parts_;
    bool agentIsLaunched_ = false;
    bool _justLaunched = false;
    bool observing_ = false;
    PaneView* subview_ = nullptr;
    DelayedTaskId dockToggle_ = 0;
    std::vector<DelayedTaskId> agentChecks_;
};

}  // namespace morvala
