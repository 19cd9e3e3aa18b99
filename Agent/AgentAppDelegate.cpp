// Start-up, observers, requests from the preferences program, menu commands and self-termination.
#include "Agent/AgentAppDelegate.h"

#include "Agent/InputController.h"
#include "Common/Config.h"
#include "Common/ConfigKeys.h"
#include "Common/Device.h"
#include "Common/Interop.h"
#include "Common/Tools.h"
#include "Foundation/Log.h"
#include "Platform/Alerts.h"
#include "Platform/Application.h"
#include "Platform/Bundle.h"
#include "Platform/Dispatch.h"
#include "Platform/InputSources.h"
#include "Platform/Metricore.h"
#include "Platform/Workspace.h"

namespace morvala {

namespace {

// Runs the agent from launch to termination. The constructor publishes the single instance;
// applicationDidFinishLaunching then sets up the status item, the Bluetooth services, the
// observers, the interop handler and the usage statistics, in that order. Later events come in
// through observeValueForKeyPath, processRequest or a menu command. Commands for the preferences
// program travel through the store and are written before that program is launched or activated.
// Endings go through terminateSoon, and applicationWillTerminate closes the input and removes the
// status item.
AgentAppDelegate* theDelegate = nullptr;

constexpr double kStatusItemLength = 20.0;
constexpr double kTerminationDelay = 0.5;
constexpr double kUpdateCommandResetDelay = 0.5;

constexpr const char* kDevice = "device";

constexpr const char* kLaunching = "Launching Morvala agent...";
constexpr const char* kInteropFailed = "Failed to setup interop server. Terminating...";
constexpr const char* kTerminated = "Morvala agent terminated";

}  // namespace

AgentAppDelegate::AgentAppDelegate(Parts parts, AgentSettings settings) : parts_(parts), settings_(std::move(settings)) {
    // Set before any start-up step, because the interop handler reaches the delegate only through
    // instance().
    theDelegate = this;
}

AgentAppDelegate::~AgentAppDelegate() {
    // The port's threads call the screen, which reads this delegate and the controller.
    parts_.bluetooth.setChannelScreen(nullptr);
    parts_.dispatch.cancel(renewal_);
    if (observing_) {
        parts_.config.removeObserver(*this, keys::kDevices);
        parts_.config.removeObserver(*this, keys::kDisableHIDSimulation);
        parts_.input.removeObserver(*this, kDevice);
        parts_.config.removeObserver(*this, keys::kUseMetricore);
        parts_.inputSources.setSelectedKeyboardInputSourceChangedHandler(nullptr);
        parts_.workspace.removeObserver(*this, Workspace::kRunningApplications);
    }
    if (theDelegate == this) theDelegate = nullptr;
}

AgentAppDelegate* AgentAppDelegate::instance() { return theDelegate; }

int AgentAppDelegate::endAsSecondAgent(Dispatch& dispatch) {
    Log::info(kLaunching);
    Log::info(kInteropFailed);
    // Waits in place instead of scheduling a task, so this path needs no delegate and can return
    // the exit status directly.
    dispatch.sleep(seconds(kTerminationDelay));
    Log::info(kTerminated);
    return 0;
}

void AgentAppDelegate::applicationDidFinishLaunching() {
    const Value info = parts_.bundle.infoDictionary();
    Log::info(kLaunching);

    statusItem_ = parts_.statusBar.statusItemWithLength(kStatusItemLength);
    statusItem_->setImage("menuBarIcon", true);
    statusItem_->setMenu(&parts_.statusMenu);
    showConnectionInToolTip(nullptr);

    registeredHotkeys_.clear();
    // Short version 2.1 with bundle version 345 gives "2.1 (345)".
    version_ = Log::format("%@ (%@)", {info["CFBundleShortVersionString"], info["CFBundleVersion"]});

    // The termination it asks for ends the program after this task; nothing more may start, not
    // even the consent question.
    if (!setupBluetooth()) return;

    registerObservers();

    // The handler captures nothing and looks the delegate up for each request. On failure the
    // start-up below still goes on until the delayed termination arrives, so the consent question
    // may be open by then; that is the unanswered case it allows for.
    if (interop_setup(parts_.interop, [](const Value& request) { AgentAppDelegate::instance()->processRequest(request); }) != 0) {
        Log::info(kInteropFailed);
        terminateSoon();
    }

    // Taken before the observer is added, which relies on it. Nothing else sets it to true, so an
    // agent started while the preferences program was not running does not end when that program
    // closes later.
    prefsWereLaunched_ = preferencesRunning();
    parts_.workspace.addObserver(*this, Workspace::kRunningApplications, ObservingOptionNew);

    if (parts_.config.valueForKey(keys::kUseMetricoreAsked).isNil() && !askForUsageStatisticsConsent()) return;

    parts_.metricore.setEnabled(parts_.config.valueForKey(keys::kUseMetricore).boolValue());
    parts_.metricore.setApplicationId(settings_.metricoreApplicationId);
    parts_.metricore.setApplicationKey(settings_.metricoreApplicationKey);

    Log::info("Morvala agent launched.");
}

// The initial calls run the "Devices" and "DisableHIDSimulation" cases here already.
void AgentAppDelegate::registerObservers() {
    // Set before the first registration, so that the destructor takes back whatever follows.
    observing_ = true;
    parts_.config.addObserver(*this, keys::kDevices, ObservingOptionNew | ObservingOptionInitial);
    parts_.config.addObserver(*this, keys::kDisableHIDSimulation, ObservingOptionNew | ObservingOptionInitial);
    // Needs no initial call: the tool tip already says that no device is connected.
    parts_.input.addObserver(*this, kDevice, ObservingOptionNew);
    parts_.config.addObserver(*this, keys::kUseMetricore, ObservingOptionNew);
    parts_.inputSources.setSelectedKeyboardInputSourceChangedHandler([this] { parts_.input.sendLayoutChanged(); });
}

void AgentAppDelegate::showConnectionInToolTip(const Device* device) {
    // There is no item before launching has finished, nor after applicationWillTerminate has
    // released it.
    if (!statusItem_) return;
    statusItem_->setToolTip(device ? Log::format("Morvala: connected to %@", {Value(device->title())}) : "Morvala: no device connected");
}

bool AgentAppDelegate::askForUsageStatisticsConsent() {
    const Bundle& bundle = parts_.bundle;
    AlertContent alert;
    alert.messageText = bundle.localizedString("alert-metricore.title");
    alert.buttons = {bundle.localizedString("alert-metricore.ok"), bundle.localizedString("alert-metricore.cancel")};
    alert.informativeText = bundle.localizedString("alert-metricore.message");
    // Return or Space typed for a device when the question comes up must not count usage.
    alert.defaultButton = 1;
    const std::size_t choice = parts_.alerts.runModal(alert);
    // Closed by the program's own ending: nobody answered, and the next start asks again.
    if (choice == Alerts::kNoAnswer) return false;
    // The choice is an index into the buttons: 0 is the "ok" text and stores true, 1 is the
    // "cancel" text and stores false. Both count as an answer, so the question is marked as asked
    // either way.
    parts_.config.setValue(choice == 0, keys::kUseMetricore);
    parts_.config.setValue(true, keys::kUseMetricoreAsked);
    return true;
}

void AgentAppDelegate::applicationWillTerminate() {
    parts_.input.closeForTermination();
    if (statusItem_) parts_.statusBar.removeStatusItem(statusItem_);
    statusItem_.reset();
    Log::info(kTerminated);
}

void AgentAppDelegate::observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) {
    if (keyPath == Workspace::kRunningApplications) {
        if (preferencesRunning() || !prefsWereLaunched_) return;
        prefsWereLaunched_ = false;
        Log::info("Terminating Agent because Preferences gone down");
        terminateSoon();
    } else if (keyPath == keys::kDevices) {
        // After the current work, so that a merge of the store has finished first.
        parts_.dispatch.mainQueue().async([this] {
            rememberKnownAddresses();
            updateHotkeys();
        });
    } else if (keyPath == keys::kDisableHIDSimulation) {
        disableHIDSimulationChanged(change.newValue);
    } else if (keyPath == kDevice) {
        const auto device = change.newValue.object<Device>();
        if (device) Log::info("We are connected to '%@'", device->title());
        else Log::info("We are disconnected");
        showConnectionInToolTip(device.get());
    } else if (keyPath == keys::kUseMetricore) {
        parts_.metricore.setEnabled(parts_.config.valueForKey(keys::kUseMetricore).boolValue());
    } else {
        Observer::observeValueForKeyPath(keyPath, object, change);
    }
}

void AgentAppDelegate::processRequest(const Value& request) {
    const Value command = request["command"];
    if (command == Value("connect")) {
        const Value address = request["device"];
        // A request without a text under "device" also ends in the log line below, since the
        // search gives nullptr for anything but a string.
        auto device = findDeviceByAddress(address);
        if (!device) {
            Log::info("Unable to find device with address '%@'", address);
            return;
        }
        connectOrDisconnect(device);
    } else if (command == Value("disconnect")) {
        // Without a sender this can only disconnect: when no device is set, no device is found to
        // connect either.
        connectOrDisconnect();
    } else {
        Log::info("interop_callback: %@", request);
    }
}

void AgentAppDelegate::addNewDevice() { commandPreferences("add_device"); }

void AgentAppDelegate::launchPreferences() { commandPreferences("configure"); }

void AgentAppDelegate::commandPreferences(const std::string& command) {
    // Written first, so that the command is already in the store when the preferences program
    // comes up.
    parts_.config.setValue(command, keys::kAgentCommand);
    if (preferencesRunning()) Tools::activateAppByBundleId(parts_.workspace, kPreferencesBundleId);
    else Tools::launchAppByBundleId(parts_.workspace, kPreferencesBundleId);
}

void AgentAppDelegate::checkForUpdates() {
    parts_.config.setValue(true, keys::kCheckForUpdatesCommand);
    if (!preferencesRunning()) Tools::launchAppByBundleId(parts_.workspace, kPreferencesBundleId);
    Tools::activateAppByBundleId(parts_.workspace, kPreferencesBundleId);
    // Puts the flag back to false after half a second, so that the next use of the menu command is
    // a change to true again.
    parts_.dispatch.after(seconds(kUpdateCommandResetDelay), [this] { parts_.config.setValue(false, keys::kCheckForUpdatesCommand); });
}

void AgentAppDelegate::launchHelp() { parts_.workspace.openURL(settings_.userGuideURL); }

void AgentAppDelegate::smartTerminate() {
    Log::info("Smart terminate called.");
    for (const auto& application : parts_.workspace.runningApplications()) {
        if (application->bundleIdentifier() != kPreferencesBundleId) continue;
        Log::info("Terminating Morvala app: %@", application->bundleURL());
        application->terminate();
        break;
    }
    // Runs whether or not the preferences program was found, so Quit also works when only the
    // agent is up.
    terminateSoon();
}

void AgentAppDelegate::terminateSoon() {
    parts_.dispatch.after(seconds(kTerminationDelay), [this] { parts_.application.terminate(); });
}

bool AgentAppDelegate::preferencesRunning() const {
    return Tools::findRunningAppByBundleId(parts_.workspace, kPreferencesBundleId);
}

}  // namespace morvala
