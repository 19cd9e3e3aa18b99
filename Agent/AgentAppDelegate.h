#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Agent/IncomingChannelScreen.h"
#include "Foundation/Observation.h"
#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"
#include "Platform/StatusBar.h"

namespace morvala {

class Alerts;
class Application;
class Bundle;
class Config;
class Device;
class DeviceAlertController;
class DevicesController;
class HotKey;
class HotKeys;
class InputController;
class InputSources;
class Interop;
class Metricore;
class Workspace;

// Settings of the build.
struct AgentSettings {
    std::string metricoreApplicationId;
    std::string metricoreApplicationKey;
    std::string userGuideURL;
};

// The agent's application delegate: starts its parts in order, watches the store, the connection
// and the running programs, serves the preferences program's requests, carries the status
// menu's commands and device hot keys, publishes the Bluetooth services, decides about channels
// that hosts open, and decides when the agent ends itself.
class AgentAppDelegate final : public Observer, public MenuDelegate {
public:
    static constexpr const char* kPreferencesBundleId = "com.vostra.mvk.site";

    // The platform services, and the long-lived objects of the agent's interface definition
    // (store, connection controller, prompt, device list, status menu), none of them owned.
    struct Parts {
        Dispatch& dispatch;
        bt::Bluetooth& bluetooth;
        const Bundle& bundle;
        Alerts& alerts;
        Application& application;
        InputController& input;
        DeviceAlertController& alert;
        Config& config;
        DevicesController& devicesController;
        HotKeys& hotKeys;
        Workspace& workspace;
        Interop& interop;
        InputSources& inputSources;
        Metricore& metricore;
        StatusBar& statusBar;
        Menu& statusMenu;
    };
    AgentAppDelegate(Parts parts, AgentSettings settings);
    ~AgentAppDelegate() override;
    AgentAppDelegate(const AgentAppDelegate&) = delete;
    AgentAppDelegate& operator=(const AgentAppDelegate&) = delete;

    // The program's one delegate; nullptr while there is none.
    static AgentAppDelegate* instance();

    // An agent that another one runs already: it takes nothing, says so as a second agent whose
    // port could not be made does, and ends as that one does, after the termination delay. The
    // program's exit status.
    static int endAsSecondAgent(Dispatch& dispatch);

    Config& config() const { return parts_.config; }
    InputController& input() const { return parts_.input; }
    DevicesController& devicesController() const { return parts_.devicesController; }
    Menu& statusMenu() const { return parts_.statusMenu; }
    const std::string& version() const { return version_; }
    std::shared_ptr<StatusItem> statusItem() const { return statusItem_; }

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) override;
    // The interop handler: "connect" and "disconnect"; anything else is only logged.
    void processRequest(const Value& request);

    // Fixed menu commands.
    void addNewDevice();
    void launchPreferences();
    void checkForUpdates();
    void launchHelp();
    void smartTerminate();
    // Leaves the command in the store for the preferences program and brings that program up.
    void commandPreferences(const std::string& command);

    // ---- Status menu and device hot keys ----
    // Who asks to connect or disconnect: a menu item, a device hot key, a device, or nothing.
    using Sender = std::variant<std::monostate, const MenuItem*, const HotKey*, std::shared_ptr<Device>>;

    void menuNeedsUpdate(Menu& menu) override;
    // The first listed device whose address equals the text ignoring letter case.
    std::shared_ptr<Device> findDeviceByAddress(const Value& address) const;
    // Disconnects the running connection, or connects the sender's device.
    void connectOrDisconnect(const Sender& sender = {});
    // Rebuilds the device hot keys from the device list.
    void updateHotkeys();
    const std::vector<std::shared_ptr<HotKey>>& registeredHotkeys() const { return registeredHotkeys_; }

    // ---- Service records and class of device ----
    // Publishes both records and listens for incoming HID channels; the first failure shows an
    // alert, ends the agent and gives false. Once per run.
    bool setupBluetooth();
    // Sets the keyboard class of device for 120 s and schedules its renewal 60 s later.
    void simulateHID();
    bool dontSimulateHID() const { return dontSimulateHID_; }
    void setDontSimulateHID(bool dontSimulate) { dontSimulateHID_ = dontSimulate; }

    std::shared_ptr<bt::SDPServiceRecord> serviceHID() const { return serviceHID_; }
    std::shared_ptr<bt::SDPServiceRecord> servicePNP() const { return servicePNP_; }
    std::shared_ptr<bt::UserNotification> notificationHIDControl() const { return notificationHIDControl_; }
    std::shared_ptr<bt::UserNotification> notificationHIDInterrupt() const { return notificationHIDInterrupt_; }

    // ---- Incoming channels ----
    // Adopts, offers to the user, or leaves alone a channel that a remote host opened.
    void bluetoothNotification(bt::UserNotification& registration, const std::shared_ptr<bt::L2CAPChannel>& channel);
    // Tells the screen of incoming channels the addresses of the device list, whenever it changes.
    void rememberKnownAddresses();

private:
    // Lifecycle.
    void registerObservers();
    // False when the question had no answer because the program is ending.
    bool askForUsageStatisticsConsent();
    // The status item's tool tip names the connected device, or says that none is.
    void showConnectionInToolTip(const Device* device);
    void terminateSoon();
    bool preferencesRunning() const;

    // Status menu.
    void showBluetoothIsOff();
    std::shared_ptr<Device> deviceOfSender(const Sender& sender) const;

    // Bluetooth services.
    void disableHIDSimulationChanged(const Value& newValue);
    void renewHIDSimulation();
    void reportSetupObstacles();
    // Publishes one record; the failure message, or empty on success.
    std::string publish(const char* resource, std::shared_ptr<bt::SDPServiceRecord>& record, const char* registerFailure,
                        const char* wrapFailure);
    // The channel is nullptr when the host closed it while the prompt was open.
    void incomingPromptClosed(bt::UserNotification& registration, const std::shared_ptr<bt::RemoteDevice>& remote,
                              const std::shared_ptr<bt::L2CAPChannel>& channel, bool accepted, const std::string& type,
                              const Value& hotkey);

    Parts parts_;
    AgentSettings settings_;
    IncomingChannelScreen screen_{parts_.input};

    std::vector<std::shared_ptr<HotKey>> registeredHotkeys_;
    bool prefsWereLaunched_ = false;
    std::string version_;
    std::shared_ptr<StatusItem> statusItem_;
    bool observing_ = false;
    bool headerTitleRemembered_ = false;
    std::string headerTitle_;

    bool dontSimulateHID_ = false;
    DelayedTaskId renewal_ = 0;
    std::shared_ptr<bt::SDPServiceRecord> serviceHID_;
    std::shared_ptr<bt::SDPServiceRecord> servicePNP_;
    std::shared_ptr<bt::UserNotification> notificationHIDControl_;
    std::shared_ptr<bt::UserNotification> notificationHIDInterrupt_;
};

}  // namespace morvala
