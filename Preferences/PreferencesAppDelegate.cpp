// Start-up, keeping the agent running, login item, Dock icon, tabs, the agent's commands and the
// setup wizard.
#include "Preferences/PreferencesAppDelegate.h"

#include <cctype>

#include "Common/Config.h"
#include "Common/ConfigKeys.h"
#include "Common/Tools.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "Platform/Alerts.h"
#include "Platform/Appearance.h"
#include "Platform/Application.h"
#include "Platform/Bundle.h"
#include "Platform/LoginItems.h"
#include "Platform/ProcessType.h"
#include "Platform/Updater.h"
#include "Platform/Workspace.h"
#include "Preferences/Devices.h"
#include "Preferences/PreferencesWindow.h"
#include "Preferences/Wizard.h"

namespace morvala {
namespace {

// Seconds the login item gets to bring the agent up before launchOrTerminateAgent starts it
// directly.
constexpr double kAgentCheckDelay = 1.0;
// Seconds without a further change before the Dock icon setting is applied.
constexpr double kDockToggleDelay = 0.5;

// The settings that choose the agent's Bluetooth: a change may mend an agent's failed start.
constexpr const char* kTransportKeys[] = {keys::kBluetoothTransport, keys::kBluetoothAdapter};
constexpr const char* kAgentFailureHelp =
    "Morvala Bluetooth Service could not offer the keyboard over Bluetooth and has stopped. Switch "
    "Bluetooth on and check that the Bluetooth service (bluetoothd) runs, or set \"BluetoothTransport\" to "
    "\"virtual\" to use the keyboard without Bluetooth; then choose Try Again.";

// Compares byte by byte. The casts matter because std::tolower is undefined for negative values,
// which a plain char can hold for non-ASCII bytes.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

PreferencesAppDelegate::PreferencesAppDelegate(Parts parts) : parts_(std::move(parts)) {}

// The delayed tasks cancelled here capture this and must not fire afterwards. Observers are
// removed only if start-up got as far as registering them. An observer added at start-up needs its
// counterpart here on the same object, since config and config.values() are registered separately.
PreferencesAppDelegate::~PreferencesAppDelegate() {
    parts_.dispatch.cancel(dockToggle_);
    for (DelayedTaskId check : agentChecks_) parts_.dispatch.cancel(check);
    if (!observing_) return;
    parts_.workspace.removeObserver(*this, Workspace::kRunningApplications);
    parts_.config.values().removeObserver(*this, keys::kOpenAtLogin);
    parts_.config.removeObserver(*this, keys::kAgentCommand);
    parts_.config.values().removeObserver(*this, keys::kShowDockIcon);
    parts_.config.removeObserver(*this, keys::kCheckForUpdatesCommand);
    parts_.config.removeObserver(*this, keys::kAgentStartFailure);
    for (const char* key : kTransportKeys) {
        parts_.config.removeObserver(*this, key);
        parts_.config.values().removeObserver(*this, key);
    }
}

// A start of this program is the user asking again: an earlier agent's failure is forgotten.
// The transport settings are written by this program's panes and by others alike.
void PreferencesAppDelegate::watchAgentStarts() {
    // Clearing comes before observing, so that this write is not reported back as a change.
    if (!parts_.config.valueForKey(keys::kAgentStartFailure).isNil()) parts_.config.setValue(Value(), keys::kAgentStartFailure);
    parts_.config.addObserver(*this, keys::kAgentStartFailure, ObservingOptionNew);
    for (const char* key : kTransportKeys) {
        parts_.config.addObserver(*this, key, ObservingOptionNew);
        parts_.config.values().addObserver(*this, key, ObservingOptionNew);
    }
}

// The order of the steps matters: defaults are registered before settings are read, and an old
// agent failure is cleared before the running applications are first looked at.
void PreferencesAppDelegate::applicationDidFinishLaunching() {
    if (auto defaults = parts_.bundle.contentsOfResource("Defaults", "plist")) {
        const Decoded read = PropertyList::decode(*defaults);
        if (read.ok() && read.value.isDictionary()) parts_.config.registerDefaults(read.value);
        else Log::info("Defaults.plist is not a dictionary: %@", read.error);
    }
    writeAltHotKeys();
    // Keeps the first activation from connecting to the last device; applicationActivated resets
    // it.
    _justLaunched = true;
    if (parts_.config.valueForKey(keys::kDarkMode).isNil()) defaultDarkMode();

    // Set before the first registration, so that the destructor undoes what follows.
    observing_ = true;
    watchAgentStarts();
    // The initial notification checks for the agent at once and launches it if it is missing. A
    // failure left from an earlier run would block that launch, which is why watchAgentStarts goes
    // first.
    parts_.workspace.addObserver(*this, Workspace::kRunningApplications, ObservingOptionNew | ObservingOptionInitial);

    const Value tab = parts_.config.valueForKey(keys::kSelectedTab);
    if (tab.isNumber()) {
        Log::info("Restoring tab selection: %d", tab.integerValue());
        selectTab(static_cast<long>(tab.integerValue()));
    }

    // The initial notification brings the login item in line with the stored setting at each
    // start.
    parts_.config.values().addObserver(*this, keys::kOpenAtLogin, ObservingOptionNew | ObservingOptionInitial);
    parts_.config.addObserver(*this, keys::kAgentCommand, ObservingOptionNew);
    // Observed without an initial notification: the icon's state at start is handled by the wizard
    // check below.
    parts_.config.values().addObserver(*this, keys::kShowDockIcon, ObservingOptionNew);

    if (parts_.config.valueForKey(keys::kWizardWasDisplayed).boolValue()) {
        if (!parts_.config.valueForKey(keys::kShowDockIcon).boolValue()) setDockIconVisible(false);
    } else {
        parts_.config.setValue(true, keys::kWizardWasDisplayed);
        // The wizard's first page offers the usage statistics, off until the user turns them
        // on, so that the agent opens no question of its own over the wizard.
        if (parts_.config.valueForKey(keys::kUseMetricoreAsked).isNil()) parts_.config.setValue(true, keys::kUseMetricoreAsked);
        Log::info("Looks like we're launched for a first time. Displaing wizard...");
        displayFullWizard();
        selectTab(kDevicesTab);
    }

    parts_.updater.bindToBundle(parts_.bundlePath);
    parts_.updater.setAutomaticallyChecksForUpdates(false);
    parts_.config.addObserver(*this, keys::kCheckForUpdatesCommand, ObservingOptionNew);
    // A request stored before the observer was added would bring no notification, so the value is
    // also read once here.
    if (parts_.config.valueForKey(keys::kCheckForUpdatesCommand).boolValue()) parts_.updater.checkForUpdates();
}

// The agent registers these next to the paste hot key's own; a program without a paste hot key
// offers none.
void PreferencesAppDelegate::writeAltHotKeys() {
    // The list is written even when it stays empty, so that an entry from an earlier run does not
    // survive the removal of the paste hot key.
    Value list = Value::array();
    const Value paste = parts_.config.valueForKey(keys::kPasteHotkey);
    if (!paste.isNil()) {
        Value entry = Value::dictionary();
        entry.set(keys::kHotKeyAction, keys::kPasteHotkey);
        entry.set(keys::kHotKeyTitle, parts_.bundle.localizedString("paste"));
        entry.set(keys::kHotKeyDictionary, paste);
        entry.set(keys::kHotKeyData, 0);
        list.append(entry);
    }
    parts_.config.setValue(list, keys::kAltHotKeys);
}

// Start-up calls this only while DarkMode has no value. The result is stored, so the system's look
// serves as a starting point and is not followed afterwards. A style that is no string counts as
// light.
void PreferencesAppDelegate::defaultDarkMode() {
    const Value style = parts_.appearance.appleInterfaceStyle();
    const bool dark = style.isString() && equalsIgnoringCase(style.stringValue(), "dark");
    Log::info("Defaulting DarkMode to %s", dark ? "enabled" : "disabled");
    parts_.config.setValue(dark, keys::kDarkMode);
}

// With the window already on screen, coming to the front changes nothing. agentCommandChanged
// relies on this and calls applicationActivated itself in that case.
void PreferencesAppDelegate::applicationDidBecomeActive() {
    if (!parts_.window.isVisible()) applicationActivated();
}

// Decides what an activation shows, first match first: an open wizard, the agent's "configure",
// its "add_device", connecting to the last device, and otherwise the preferences. An open wizard
// therefore wins over a command: "add_device" arriving then is used up and the wizard just comes
// forward.
void PreferencesAppDelegate::applicationActivated() {
    const bool wizardVisible = parts_.wizardWindow.isLoaded() && parts_.wizardWindow.isVisible();
    const Value lastConnected = parts_.config.valueForKey(keys::kLastConnectedDevice);
    const std::size_t count = countOfDevices();

    const Value command = parts_.config.valueForKey(keys::kAgentCommand);
    const bool addDevice = command.isString() && command.stringValue() == "add_device";
    const bool configure = command.isString() && command.stringValue() == "configure";
    // Cleared before it is acted on, so that a command is carried out once. The write notifies
    // agentCommandChanged, which ignores nil.
    if (!command.isNil()) parts_.config.setValue(Value(), keys::kAgentCommand);

    if (wizardVisible) {
        parts_.wizardWindow.showWindow();
    } else if (configure) {
        selectTab(kGeneralTab);
        displayPreferences();
    } else if (addDevice) {
        selectTab(kDevicesTab);
        displayShortWizard();
    } else if (!lastConnected.isNil() && count > 0) {
        // On the first activation after launch this branch neither connects nor opens a window;
        // later activations connect.
        if (!_justLaunched) parts_.devices.connectToDevice(lastConnected);
    } else {
        // Without devices a hidden window opens on the Devices tab. A window already on screen
        // keeps the tab the user chose.
        if (count == 0 && !parts_.window.isVisible()) selectTab(kDevicesTab);
        displayPreferences();
    }
    _justLaunched = false;
}

void PreferencesAppDelegate::observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) {
    if (keyPath == Workspace::kRunningApplications) {
        // Runs whenever the set of running applications changes, so an agent that has quit is
        // started again. A recorded start failure stops this; otherwise an agent that cannot start
        // would be relaunched over and over.
        setAgentIsLaunched(Tools::findRunningAppByBundleId(parts_.workspace, kAgentBundleId));
        if (!agentIsLaunched_ && !agentFailedToStart()) launchOrTerminateAgent(true);
    } else if (keyPath == keys::kAgentStartFailure) {
        agentStartFailed(change.newValue);
    } else if (keyPath == keys::kBluetoothTransport || keyPath == keys::kBluetoothAdapter) {
        // The transport keys are observed on two objects, so one change may be reported twice. The
        // first report clears the failure in tryAgentAgain, and the second then finds nothing to
        // retry.
        if (agentFailedToStart()) tryAgentAgain("The Bluetooth transport changed");
    } else if (keyPath == keys::kShowDockIcon) {
        toggleDockIconVisibleDelayed(true);
    } else if (keyPath == keys::kOpenAtLogin) {
        // A missing or non-numeric setting leaves the login item as it is.
        if (!change.newValue.isNumber()) return;
        const bool open = change.newValue.boolValue();
        Log::info("Morvala agent %@ at login", open ? "will be launched" : "won't launch");
        setLoginItemEnabled(open);
    } else if (keyPath == keys::kAgentCommand) {
        agentCommandChanged(change.newValue);
    } else if (keyPath == keys::kCheckForUpdatesCommand) {
        checkForUpdatesChanged();
    } else {
        Observer::observeValueForKeyPath(keyPath, object, change);
    }
}

void PreferencesAppDelegate::agentCommandChanged(const Value& command) {
    // Nil arrives here when applicationActivated clears the command it has just read.
    if (!command.isString() || command.stringValue().empty()) return;
    Log::info("Got commamd: %@", command);
    if (parts_.application.isActive()) {
        Log::info("We're allready active.");
        applicationActivated();
    } else {
        Log::info("Activating...");
        parts_.application.activateIgnoringOtherApps(true);
        // With the window on screen the activation runs no rules: the command is carried out
        // now, or it would wait for some later, unrelated activation.
        if (parts_.window.isVisible()) applicationActivated();
    }
}

// A string under this key is the failure's message; nil means that no failure is recorded.
bool PreferencesAppDelegate::agentFailedToStart() const {
    return parts_.config.valueForKey(keys::kAgentStartFailure).isString();
}

void PreferencesAppDelegate::agentStartFailed(const Value& failure) {
    // Clearing the failure notifies this method too, with nil, and must not open an alert.
    if (!failure.isString()) return;
    Log::info("Morvala agent could not start: %@", failure);
    displayPreferences();
    AlertContent alert;
    alert.messageText = failure.stringValue();
    alert.informativeText = kAgentFailureHelp;
    alert.buttons = {"Try Again", "Close"};
    // Button 0 is "Try Again". After "Close" the failure stays stored, which keeps the agent from
    // being restarted until the transport changes or this program starts anew.
    if (parts_.alerts.runModal(alert) == 0) tryAgentAgain("Trying the agent again");
}

void PreferencesAppDelegate::tryAgentAgain(const char* reason) {
    Log::info("%s: starting Morvala agent again", reason);
    // The failure must go before the launch, because the delayed check in launchOrTerminateAgent
    // gives up while one is recorded.
    parts_.config.setValue(Value(), keys::kAgentStartFailure);
    if (!agentIsLaunched_) launchOrTerminateAgent(true);
}

void PreferencesAppDelegate::checkForUpdatesChanged() {
    if (parts_.config.valueForKey(keys::kCheckForUpdatesCommand).boolValue()) parts_.updater.checkForUpdates();
}

void PreferencesAppDelegate::windowWillClose(const Wizard* wizard) {
    if (!wizard) return;
    Log::info("Wizard window closed. Opening preferences...");
    displayPreferences();
}

std::size_t PreferencesAppDelegate::countOfDevices() const {
    const Value devices = parts_.config.valueForKey(keys::kDevices);
    return devices.isArray() ? devices.count() : 0;
}

// Switches all tab buttons off, then the chosen one on. An index outside the tabs leaves the
// current pane in place.
void PreferencesAppDelegate::selectTab(long index) {
    for (int tag = kGeneralTab; tag <= kThemesTab; ++tag) parts_.window.setTabButtonOn(tag, false);
    PaneView* pane = subview_;
    if (index >= kGeneralTab && index <= kThemesTab) {
        const int tab = static_cast<int>(index);
        parts_.window.setTabButtonOn(tab, true);
        pane = &parts_.window.paneView(tab);
    }
    // Choosing the tab that already shows skips the resizing. On the first call subview_ is null,
    // so a valid tab gets laid out.
    if (pane != subview_) {
        const Size paneSize = pane->boundsSize();
        const Size size{paneSize.width, parts_.window.titleBarHeight() + parts_.window.toolbarHeight() + paneSize.height};
        Rect frame = parts_.window.frame();
        // The origin is the bottom left corner, so a taller window must move down. From y 300 and
        // height 400 to height 500, y becomes 200 and the top edge stays at 700.
        frame.y -= size.height - frame.height;  // the top edge stays where it was
        frame.width = size.width;
        frame.height = size.height;
        // Needs the outgoing pane, so subview_ is updated only afterwards.
        parts_.window.showPane(*pane, subview_);
        subview_ = pane;
        parts_.window.setFrameAnimated(frame);
        // Equal minimum and maximum sizes hold the window at the size its pane needs.
        parts_.window.setMinSize(size);
        parts_.window.setMaxSize(size);
    }
    parts_.config.setValue(index, keys::kSelectedTab);
}

void PreferencesAppDelegate::setLoginItemEnabled(bool enabled) {
    if (!parts_.loginItems.setEnabled(kKickerBundleId, enabled))
        Log::info("SMLoginItemSetEnabled(%s, %ld) failed", kKickerBundleId, static_cast<long>(enabled));
}

// Launching has two stages: the login item is enabled if the agent is wanted at login, and after a
// second a check starts the agent directly if it is still not running.
void PreferencesAppDelegate::launchOrTerminateAgent(bool launch) {
    Log::info(launch ? "Launching Morvala Agent" : "Terminating Morvala Agent");
    // The user's choice rules the login item: it starts the agent only while it is wanted at
    // login, and never comes back on by a restart; the direct start covers the rest.
    if (!launch || parts_.config.valueForKey(keys::kOpenAtLogin).boolValue()) setLoginItemEnabled(launch);
    if (!launch) return;
    agentChecks_.push_back(parts_.dispatch.after(seconds(kAgentCheckDelay), [this] {
        // All checks use the same delay and so fire in the order they were added, which makes the
        // first entry the one now running. Checks with differing delays would break this.
        agentChecks_.erase(agentChecks_.begin());
        // Asked again because the agent may have come up, or reported a failure, during the delay.
        if (agentIsLaunched_ || agentFailedToStart()) return;
        Log::info("Agent did not launched. Launching agent directly...");
        Tools::launchAppByBundleId(parts_.workspace, kAgentBundleId);
    }));
}

// A delayed call replaces the one still pending, so quick changes are applied once: changes at 0
// and 0.3 seconds lead to a single switch at about 0.8 seconds.
void PreferencesAppDelegate::toggleDockIconVisibleDelayed(bool delayed) {
    if (delayed) {
        parts_.dispatch.cancel(dockToggle_);
        dockToggle_ = parts_.dispatch.after(seconds(kDockToggleDelay), [this] {
            // The task has fired, so its id no longer stands for anything to cancel.
            dockToggle_ = 0;
            toggleDockIconVisibleDelayed(false);
        });
        return;
    }
    // Read when the delay is over, so the latest setting counts, whichever change started the
    // wait.
    const Value show = parts_.config.valueForKey(keys::kShowDockIcon);
    if (show.isNumber()) setDockIconVisible(show.boolValue());
}

// Changing a macOS process to a UI element can hide its windows, so the window is shown at once
// and again on a later turn of the main queue, after the change has had time to take effect.
void PreferencesAppDelegate::setDockIconVisible(bool visible) {
    parts_.processType.transformProcessType(visible ? ProcessApplicationType::kForeground : ProcessApplicationType::kUIElement);
    parts_.window.makeVisible();
    parts_.dispatch.mainQueue().async([this] { parts_.window.makeVisible(); });
}

void PreferencesAppDelegate::displayPreferences() {
    // Brought up before activating, so that applicationDidBecomeActive finds the window visible
    // and does not run the activation rules again.
    parts_.window.makeKeyAndOrderFront();
    parts_.application.activateIgnoringOtherApps(true);
}

void PreferencesAppDelegate::displayWizard(bool fromButton) {
    if (fromButton) displayShortWizard();
    else displayFullWizard();
}

void PreferencesAppDelegate::displayFullWizard() {
    parts_.wizard.setHowtoMode(false);
    parts_.wizard.setStep(0);
    parts_.wizardWindow.showWindow();
}

// Starts at page 2 of 0 to 3, past the welcome pages. Neither Next nor Back is hidden there, so
// the earlier pages can still be reached.
void PreferencesAppDelegate::displayShortWizard() {
    parts_.wizard.setHowtoMode(true);
    parts_.wizard.setStep(2);
    parts_.wizardWindow.showWindow();
}

}  // namespace morvala
