/*
 * Runs the agent's Bluetooth start-up and its device class simulation against a scripted stack
 * with a controlled clock. The start-up tests call setupBluetooth and look at the published
 * records, the registered PSMs, the alerts and the obstacles left in the store; a parameterised
 * test makes one step fail at a time. The simulation tests switch a key in the shared store and
 * read from the controller when the class of device was set. Scripted failures go in before the
 * call they affect, and queued work has to be run before its results are read.
 */
#include <gtest/gtest.h>

#include "Foundation/PropertyList.h"
#include "tests/Agent/AgentRig.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;

class ServiceRegistration : public ::testing::Test, protected test::AgentRig {};

TEST_F(ServiceRegistration, PublishesBothRecordsAsLoadedAndListensOnBothPSMs) {
    delegate.setupBluetooth();
    ASSERT_EQ(bluetooth.publishedRecords().size(), 2u);
    // The HID record is published first and the PnP record second. Comparing whole values shows
    // that neither is altered between the resource and the stack.
    EXPECT_EQ(bluetooth.publishedRecords()[0], test::agentResource("HIDService.plist"));
    EXPECT_EQ(bluetooth.publishedRecords()[1], test::agentResource("PnPInformationService.plist"));
    EXPECT_NE(delegate.serviceHID(), nullptr);
    EXPECT_NE(delegate.servicePNP(), nullptr);
    EXPECT_EQ(bluetooth.registeredPSMs(), (std::vector<std::uint16_t>{bt::kPSMControl, bt::kPSMInterrupt}));
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(application.terminations, 0);
}

TEST_F(ServiceRegistration, RegisteredChannelsReachTheIncomingDecision) {
    delegate.setupBluetooth();
    host->openIncoming(bt::kPSMControl);
    // Runs what the opened channel left queued, so that the log line and the window can be checked
    // next.
    dispatch().runPending();
    EXPECT_EQ(takeLog(), Lines{"Incoming HID Control channel opened (00-1b-dc-0a-0b-0c)"});
    EXPECT_TRUE(alertWindow.visible);
}

// The preferences program learns from the store what keeps hosts from connecting by
// themselves: after the registrations (before the alert when one fails) and after each class
// write, as the stack has met it by then.
TEST_F(ServiceRegistration, LeavesWhatStandsInTheWayInTheStore) {
    bluetooth.obstacles = {bt::SetupObstacle::InputPluginHoldsPorts, bt::SetupObstacle::DeviceIdRecordOn};
    delegate.setupBluetooth();
    EXPECT_EQ(program.config.valueForKey("BluetoothSetupObstacles"), PropertyList::decode(
        "<plist><array><string>InputPluginHoldsPorts</string><string>DeviceIDRecordOn</string></array></plist>").value);

    // The stack's answer changes between the two calls, and the stored list has to be replaced by
    // the new one, not extended.
    bluetooth.obstacles = {bt::SetupObstacle::MissingAdminCapability};
    delegate.simulateHID();
    EXPECT_EQ(program.config.valueForKey("BluetoothSetupObstacles"),
              PropertyList::decode("<plist><array><string>MissingAdminCapability</string></array></plist>").value);

    // A separate rig gives the failing start-up its own store, so the list found there cannot be
    // left over from the steps above.
    test::AgentRig refused;
    refused.bluetooth.obstacles = {bt::SetupObstacle::MissingBindCapability};
    refused.bluetooth.failChannelRegistration(bt::kPSMControl);
    refused.delegate.setupBluetooth();
    EXPECT_EQ(refused.program.config.valueForKey("BluetoothSetupObstacles"),
              PropertyList::decode("<plist><array><string>MissingBindCapability</string></array></plist>").value);
    EXPECT_EQ(refused.application.terminations, 1);
}

// An empty array is written even when there is nothing to report, which lets a reader tell "no
// obstacles" from "not yet looked".
TEST_F(ServiceRegistration, SaysNothingStandsInTheWayWithAnEmptyList) {
    delegate.setupBluetooth();
    EXPECT_EQ(program.config.valueForKey("BluetoothSetupObstacles"), Value::array());
}

// One way for start-up to fail. The script is a plain function pointer, so the lambdas in the
// table must not capture anything. The two counts say how many records and channel registrations
// stand when start-up gives up.
struct SetupFailure {
    const char* name;
    void (*script)(test::AgentRig&);
    const char* message;
    std::size_t published;
    std::size_t registrations;
};

class ServiceRegistrationFailure : public ::testing::TestWithParam<SetupFailure> {};

TEST_P(ServiceRegistrationFailure, ShowsTheErrorAlertAndEndsTheAgent) {
    test::AgentRig rig;
    // The script has to run before setupBluetooth, which meets the failure on its way through.
    GetParam().script(rig);
    rig.delegate.setupBluetooth();

    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].messageText, "Error");
    EXPECT_EQ(rig.alerts.shown[0].informativeText, GetParam().message);
    EXPECT_EQ(rig.alerts.shown[0].buttons, std::vector<std::string>{"Close"});
    EXPECT_EQ(rig.application.terminations, 1);
    // Nothing after the failing step runs, and nothing before it is withdrawn.
    EXPECT_EQ(rig.bluetooth.publishedRecords().size(), GetParam().published);
    EXPECT_EQ(rig.bluetooth.registeredPSMs().size(), GetParam().registrations);
}

// Cases follow the order of start-up: HID record, PnP record, control channel, interrupt channel.
// The fakes count from 0, so index 1 hits the PnP record. A wrap failure comes after publication
// and therefore counts that record: 1 for HID, 2 for PnP. If the interrupt registration fails, the
// control one remains, hence 2 and 1. The last lambda turns each name into a test name, so names
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    EachStep, ServiceRegistrationFailure,
    ::testing::Values(
        SetupFailure{"HIDRefused", [](test::AgentRig& r) { r.bluetooth.failAddService(0, 0x2BC); }, "Failed to register HID Service", 0, 0},
        SetupFailure{"HIDMissing", [](test::AgentRig& r) { r.bundle.removeResource("HIDService.plist"); },
                     "Failed to register HID Service", 0, 0},
        SetupFailure{"HIDUnwrapped", [](test::AgentRig& r) { r.bluetooth.failRecordWrap(0); },
                     "Unable to create IOBluetoothSDPServiceRecord for HID Service", 1, 0},
        SetupFailure{"PNPRefused", [](test::AgentRig& r) { r.bluetooth.failAddService(1, 0x2BC); }, "Failed to register PNP Service", 1, 0},
        SetupFailure{"PNPUndecodable", [](test::AgentRig& r) { r.bundle.setResource("PnPInformationService.plist", "<plist><dict>"); },
                     "Failed to register PNP Service", 1, 0},
        SetupFailure{"PNPUnwrapped", [](test::AgentRig& r) { r.bluetooth.failRecordWrap(1); },
                     "Unable to create IOBluetoothSDPServiceRecord for PNP Service", 2, 0},
        SetupFailure{"ControlRegistration", [](test::AgentRig& r) { r.bluetooth.failChannelRegistration(bt::kPSMControl); },
                     "Failed to register for L2CAP channel open notifications for HID Control", 2, 0},
        SetupFailure{"InterruptRegistration", [](test::AgentRig& r) { r.bluetooth.failChannelRegistration(bt::kPSMInterrupt); },
                     "Failed to register for L2CAP channel open notifications for HID Interrupt", 2, 1}),
    [](const auto& param) { return std::string(param.param.name); });

// The simulation observed on the agent's store, as start-up registers it; the preferences
// program changes the key.
class HIDSimulation : public ::testing::Test, protected test::AgentRig {
protected:
    // The destructor body runs before the members and the rig are destroyed, so the delegate is
    // unregistered while it and the store still exist.
    ~HIDSimulation() override { config().removeObserver(delegate, "DisableHIDSimulation"); }
    // The initial option reports the present state on registration, so the simulation starts or
    // stays off without waiting for a change.
    void startObserving() { config().addObserver(delegate, "DisableHIDSimulation", ObservingOptionInitial | ObservingOptionNew); }
    // Writes through the other program's store and then runs the queue, so that the agent has seen
    // the change by the time this returns.
    void preferencesSet(Value value) {
        preferences.config.setValue(std::move(value), "DisableHIDSimulation");
        dispatch().runPending();
    }
    // Seconds after the start at which the class of device was set.
    std::vector<double> settings() {
        // Reads the current controller's calls, so those made on a removed one are not included.
        // Every call must ask for 120 seconds, twice the 60-second renewal interval. Times are in
        // nanoseconds and are converted to seconds.
        std::vector<double> out;
        for (const auto& call : bluetooth.controller()->classOfDeviceCalls()) {
            EXPECT_EQ(call.classOfDevice, 0x2540u);
            EXPECT_EQ(call.seconds, 120.0);
            out.push_back(static_cast<double>(call.time - start) / 1e9);
        }
        return out;
    }

    // The order of these members matters, as they are initialised from top to bottom: the second
    // program comes up first, then the start time is noted, and last the log is emptied so that
    // tests begin with none of the set-up lines.
    test::SimProgram preferences{machine};
    std::uint64_t start = dispatch().now();
    // The second store's set-up lines.
    std::vector<std::string> setupLines = takeLog();
};

TEST_F(HIDSimulation, WithoutTheKeySetsTheKeyboardClassAtStartAndEverySixtySeconds) {
    startObserving();
    EXPECT_EQ(takeLog(), Lines{"Starting HID device class simulation"});
    dispatch().advanceSeconds(150);
    // The next renewal would be due at 180, past the 150 seconds that were run.
    EXPECT_EQ(settings(), (std::vector<double>{0, 60, 120}));
}

TEST_F(HIDSimulation, DisabledAtStartNeverSetsTheClass) {
    config().setValue(true, "DisableHIDSimulation");
    // Drops whatever the write itself logged, so the check below sees just the lines from
    // observing.
    takeLog();
    startObserving();
    dispatch().advanceSeconds(300);
    EXPECT_EQ(takeLog(), Lines{"HID device class simulation is disabled"});
    EXPECT_TRUE(settings().empty());
}

TEST_F(HIDSimulation, DisablingStopsAtThePendingRenewal) {
    startObserving();
    dispatch().advanceSeconds(70);
    takeLog();
    preferencesSet(true);
    EXPECT_EQ(takeLog(), Lines{"HID device class simulation is disabled"});
    // The renewal due at 120 still fires, finds the simulation disabled, logs that and schedules
    // nothing more. The settings therefore end at 60 although the clock reaches 270.
    dispatch().advanceSeconds(200);
    EXPECT_EQ(takeLog(), Lines{"Won't update device class any more"});
    EXPECT_EQ(settings(), (std::vector<double>{0, 60}));
}

TEST_F(HIDSimulation, ReEnablingRestartsAtOnceWithOneRenewal) {
    startObserving();
    dispatch().advanceSeconds(10);
    preferencesSet(true);
    dispatch().advanceSeconds(10);
    preferencesSet(false);
    // Enabled again at 20, the simulation sets the class at 20, 80 and 140, and the clock stops at
    // 145.
    dispatch().advanceSeconds(125);
    // A second chain from the first start would add 60 and 120.
    EXPECT_EQ(settings(), (std::vector<double>{0, 20, 80, 140}));
}

TEST_F(HIDSimulation, ANonNumberLeavesTheMirrorAlone) {
    config().setValue(true, "DisableHIDSimulation");
    startObserving();
    // The string is no number, so the mirrored flag keeps the true it took from the store at the
    // start and the simulation stays off.
    preferencesSet("yes");
    EXPECT_TRUE(delegate.dontSimulateHID());
    dispatch().advanceSeconds(100);
    EXPECT_TRUE(settings().empty());
}

TEST_F(HIDSimulation, WithoutAControllerStopsSilentlyUntilEnabledAgain) {
    startObserving();
    dispatch().advanceSeconds(30);
    bluetooth.removeController();
    takeLog();
    // The renewal at 60 finds no controller and ends the chain without a word. Restoring the
    // controller does not revive it.
    dispatch().advanceSeconds(30);
    bluetooth.restoreController();
    dispatch().advanceSeconds(200);
    EXPECT_EQ(takeLog(), Lines{});
    EXPECT_TRUE(settings().empty()) << "the restored controller is a new one, never set";

    // Switching off and on again starts a new chain at once. The clock stands at 30 + 30 + 200 =
    // 260, the one time recorded on the new controller.
    preferencesSet(true);
    preferencesSet(false);
    EXPECT_EQ(settings(), std::vector<double>{260});
}

TEST_F(HIDSimulation, AFailedSettingIsLoggedAndRenewed) {
    bluetooth.controller()->failClassOfDevice(0xE00002BC);
    startObserving();
    // One failure at 0 and one at 60 give two error lines under a single starting line: a refused
    // setting does not end the chain.
    dispatch().advanceSeconds(60);
    EXPECT_EQ(takeLog(), (Lines{"Starting HID device class simulation", "Failed to set class of device: 0xe00002bc",
                                "Failed to set class of device: 0xe00002bc"}));
}

}  // namespace
}  // namespace morvala
