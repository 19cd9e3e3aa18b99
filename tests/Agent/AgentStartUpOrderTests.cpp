// Start-up as one recorded sequence: the delegate runs over ports that write a "> " line to the
// log for each call, so the captured log holds the calls and the agent's own lines in the order
// they happened.
#include <gtest/gtest.h>

#include "tests/Agent/AgentShellRig.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;

// Logs before it forwards, so the line stands ahead of whatever the inner status bar or its caller
// logs next. Removing an item leaves no line.
class RecordingStatusBar final : public StatusBar {
public:
    explicit RecordingStatusBar(StatusBar& inner) : inner_(inner) {}
    std::shared_ptr<StatusItem> statusItemWithLength(double length) override {
        Log::info("> status item %g", length);
        return inner_.statusItemWithLength(length);
    }
    void removeStatusItem(const std::shared_ptr<StatusItem>& item) override { inner_.removeStatusItem(item); }

private:
    StatusBar& inner_;
};

class RecordingBluetooth final : public bt::Bluetooth {
public:
    explicit RecordingBluetooth(bt::Bluetooth& inner) : inner_(inner) {}
    std::shared_ptr<bt::HostController> defaultController() override { return inner_.defaultController(); }
    bt::Status addServiceDict(const Value& dict, bt::ServiceRecordRef& record) override {
        Log::info("> publish record");
        return inner_.addServiceDict(dict, record);
    }
    std::shared_ptr<bt::SDPServiceRecord> serviceRecordWithRef(bt::ServiceRecordRef record) override {
        return inner_.serviceRecordWithRef(record);
    }
    std::shared_ptr<bt::UserNotification> registerForChannelOpenNotifications(ChannelOpenCallback callback, std::uint16_t psm,
                                                                              bt::ChannelDirection direction) override {
        Log::info("> listen on 0x%x", psm);
        return inner_.registerForChannelOpenNotifications(std::move(callback), psm, direction);
    }
    void setChannelScreen(ChannelScreen screen) override { inner_.setChannelScreen(std::move(screen)); }
    std::shared_ptr<bt::RemoteDevice> deviceWithAddressString(const std::string& address) override {
        return inner_.deviceWithAddressString(address);
    }

private:
    bt::Bluetooth& inner_;
};

// The rig's connection controller was built on the unwrapped input sources, so a line from here
// can come only from the delegate under test.
class RecordingInputSources final : public InputSources {
public:
    explicit RecordingInputSources(InputSources& inner) : inner_(inner) {}
    std::shared_ptr<InputSource> copyCurrentKeyboardInputSource() override { return inner_.copyCurrentKeyboardInputSource(); }
    void setSelectedKeyboardInputSourceChangedHandler(std::function<void()> handler) override {
        Log::info("> observe input source");
        inner_.setSelectedKeyboardInputSourceChangedHandler(std::move(handler));
    }

private:
    InputSources& inner_;
};

// Serving a local port is logged; creating a remote one passes through without a line.
class RecordingMessagePorts final : public MessagePorts {
public:
    explicit RecordingMessagePorts(MessagePorts& inner) : inner_(inner) {}
    std::shared_ptr<LocalMessagePort> createLocal(const std::string& name, Callout callout) override {
        Log::info("> serve %s", name);
        return inner_.createLocal(name, std::move(callout));
    }
    std::shared_ptr<RemoteMessagePort> createRemote(const std::string& name) override { return inner_.createRemote(name); }

private:
    MessagePorts& inner_;
};

// Running applications are read through it; its own observers are never told of changes.
class RecordingWorkspace final : public Workspace {
public:
    explicit RecordingWorkspace(Workspace& inner) : inner_(inner) {}
    // Logged on each read, so the single line in the expected sequence also proves that start-up
    // asks once.
    std::vector<std::shared_ptr<RunningApplication>> runningApplications() const override {
        Log::info("> running applications");
        return inner_.runningApplications();
    }
    std::string absolutePathForAppBundleWithIdentifier(const std::string& id) override {
        return inner_.absolutePathForAppBundleWithIdentifier(id);
    }
    bool launchAppWithBundleIdentifier(const std::string& id, unsigned options) override {
        return inner_.launchAppWithBundleIdentifier(id, options);
    }
    bool launchApplicationAtURL(const std::string& path, unsigned options, std::string& error) override {
        return inner_.launchApplicationAtURL(path, options, error);
    }
    bool openURL(const std::string& url) override { return inner_.openURL(url); }

private:
    Workspace& inner_;
};

class RecordingAlerts final : public Alerts {
public:
    explicit RecordingAlerts(Alerts& inner) : inner_(inner) {}
    // The line is written before the modal call, which places it where the agent asks and not
    // where the answer arrives.
    std::size_t runModal(const AlertContent& alert) override {
        Log::info("> alert %s", alert.messageText);
        return inner_.runModal(alert);
    }

private:
    Alerts& inner_;
};

// Has no inner port: the calls end in the log, and the text that goes with an event is dropped.
// The connection controller still reports to the rig's own statistics port, so its events do not
// show up here.
class RecordingMetricore final : public Metricore {
public:
    void sendEvent(const std::string& event, const std::string&) override { Log::info("> statistics event %s", event); }
    void setEnabled(bool enabled) override { Log::info("> statistics enabled %d", enabled); }
    void setApplicationId(const std::string& id) override { Log::info("> statistics id %s", id); }
    void setApplicationKey(const std::string& key) override { Log::info("> statistics key %s", key); }
};

// The recorders wrap the rig's simulated ports, so a test can still prepare and inspect those
// directly. They are declared before the delegate because members are built in that order and its
// initializer takes them.
class AgentStartUp : public ::testing::Test, protected test::AgentShellRig {
protected:
    RecordingStatusBar recordingStatusBar{statusBar};
    RecordingBluetooth recordingBluetooth{bluetooth};
    RecordingInputSources recordingInputSources{inputSources};
    RecordingMessagePorts recordingPorts{ports};
    // The rig's own interop talks to the bare ports; without this second one the "> serve" line
    // would never be written.
    Interop recordingInterop{recordingPorts};
    RecordingWorkspace recordingWorkspace{workspace};
    RecordingAlerts recordingAlerts{alerts};
    RecordingMetricore recordingMetricore;
    // The delegate of this test; the rig's own never starts.
    AgentAppDelegate recorded{{machine.dispatch, recordingBluetooth, bundle, recordingAlerts, application, controller, alert, program.config,
                               devicesController, hotKeys, recordingWorkspace, recordingInterop, recordingInputSources, recordingMetricore,
                               recordingStatusBar, menu},
                              {"app-id", "app-key", test::kUserGuide}};
};

TEST_F(AgentStartUp, RunsItsStepsInOrderWithTheObserversInitialCallsInPlace) {
    // Stored before start-up, so the first call of the "Devices" observer already finds one device
    // with a hot key to register.
    storeDevices({deviceEntry("AA", "Phone", combo(1))});
    // The rig marks the statistics question as asked; clearing that brings the alert into the
    // sequence.
    agentConfig().setValue(Value(), "UseMetricoreAsked");
    bundle.setLocalizedString("alert-metricore.title", "Help improve Morvala?");
    // Drops whatever the set-up above logged, so that the capture begins with the first start-up
    // line.
    log.clear();
    recorded.applicationDidFinishLaunching();

    // The whole list is compared, so an extra, lost or moved step fails the test. The hot key of
    // 'AA' must not appear yet, since no queued work has run.
    EXPECT_EQ(takeLog(), (Lines{"Launching Morvala agent...",
                                "> status item 20",
                                "> publish record",
                                "> publish record",
                                "> listen on 0x11",
                                "> listen on 0x13",
                                // The initial calls of "Devices" (scheduled, below) and "DisableHIDSimulation".
                                "Starting HID device class simulation",
                                "> observe input source",
                                "> serve Q5ZK2RW8XM.com.vostra.mvk.site.io",
                                "> running applications",
                                "> alert Help improve Morvala?",
                                "> statistics enabled 1",
                                "> statistics id app-id",
                                "> statistics key app-key",
                                "Morvala agent launched."}));

    // The hot keys that the "Devices" call scheduled come after start-up; the connection and
    // statistics observers are in place.
    dispatch().runPending();
    EXPECT_EQ(takeLog(), Lines{"Register hotkey of device 'AA'"});
    // The value is set in the other program's store, and running the queue carries it to the
    // agent's, whose observer then turns statistics off.
    preferences.config.setValue(false, "UseMetricore");
    dispatch().runPending();
    // Setting the device is enough for the connection observer; no channel is opened. The list
    // must have merged by now, or at() throws.
    controller.setDevice(devicesController.devices().at(0));
    EXPECT_EQ(takeLog(), (Lines{"> statistics enabled 0", "We are connected to 'Phone'"}));
}

}  // namespace
}  // namespace morvala
