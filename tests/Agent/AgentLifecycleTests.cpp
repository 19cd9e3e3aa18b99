/*
 * Launches the agent on a simulated platform and checks its start-up, its running behaviour and
 * the ways it ends. Stored settings, running programs and planned failures are mostly set up
 * before launch(), because start-up acts on what it finds. Time and queued work move only when a
 * test drives dispatch(): advanceSeconds() lets delays run out, and runPending() also carries a
 * value written by one program over to the other's store. Results are read from log lines,
 * recorded calls and termination counts; takeLog() empties the log as it reads, so a call whose
 * result is unused marks where the lines of interest begin.
 */
#include <gtest/gtest.h>

#include "tests/Agent/AgentShellRig.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;
using test::AgentShellRig;

// The rig is a base class, so tests use its members by name. The test framework builds a new
// fixture for each test, so no launch, log line or count carries over.
class AgentLifecycle : public ::testing::Test, protected AgentShellRig {};

TEST_F(AgentLifecycle, StartsItsPartsInOrder) {
    storeDevices({deviceEntry("AA", "Phone", combo(1))});
    launch();

    EXPECT_EQ(takeLog(), (Lines{"Launching Morvala agent...", "Starting HID device class simulation", "Morvala agent launched."}));
    ASSERT_EQ(statusBar.items().size(), 1u);
    const auto& item = *statusBar.items()[0];
    EXPECT_EQ(item.length, 20.0);
    EXPECT_EQ(item.imageName, "menuBarIcon");
    EXPECT_TRUE(item.templateImage);
    EXPECT_EQ(item.menu, &menu);
    EXPECT_EQ(delegate.version(), "1.4 (140)");
    EXPECT_EQ(bluetooth.publishedRecords().size(), 2u);
    EXPECT_EQ(bluetooth.registeredPSMs(), (std::vector<std::uint16_t>{bt::kPSMControl, bt::kPSMInterrupt}));
    ASSERT_EQ(bluetooth.controller()->classOfDeviceCalls().size(), 1u);
    EXPECT_EQ(bluetooth.controller()->classOfDeviceCalls()[0].classOfDevice, 0x2540u);
    EXPECT_TRUE(ports.isServed(kInteropPortName));
    // The statistics setting is handed on even when it is off, so a plain start records one call
    // with false.
    EXPECT_EQ(metricore.enabledCalls, std::vector<bool>{false});
    EXPECT_EQ(metricore.applicationId, "app-id");
    EXPECT_EQ(metricore.applicationKey, "app-key");

    // The initial "Devices" call scheduled the hot keys; they follow the current work.
    EXPECT_TRUE(hotKeys.calls().empty());
    dispatch().runPending();
    // Registration is enclosed by a pause and a resume, and none of it happens before the queued
    // work runs.
    EXPECT_EQ(hotKeys.calls(), (Lines{"pause", "make AA", "register AA", "resume"}));
    EXPECT_EQ(takeLog(), Lines{"Register hotkey of device 'AA'"});
}

// The service alert stops start-up where it stands: what it shows is what ran before, and once
// it is closed the agent ends without starting anything more.
TEST_F(AgentLifecycle, AServiceAlertEndsStartUpWhereItStands) {
    // Storing nil removes the key, so this start would reach the consent question if the service
    // error did not stop it. That gives the check for a single alert below its meaning.
    agentConfig().setValue(Value(), "UseMetricoreAsked");
    bluetooth.failAddService(0, 0x2BC);
    // Each flag starts as the opposite of what is expected, so the test also fails if the alert
    // never appears.
    bool statusItem = false, served = true, terminatedYet = true;
    Lines linesSoFar;
    // The state between the error and the end can only be seen from in here: when launch()
    // returns, the alert is closed and termination has been requested.
    alerts.whileShown = [&](const AlertContent&) {
        statusItem = statusBar.items().size() == 1;
        served = ports.isServed(kInteropPortName);
        terminatedYet = application.terminations > 0;
        linesSoFar = log.lines();
    };
    launch();

    EXPECT_TRUE(statusItem);
    EXPECT_FALSE(served);
    EXPECT_FALSE(terminatedYet);
    EXPECT_EQ(linesSoFar, (Lines{"Launching Morvala agent...", "Failed to register HID Service"}));
    EXPECT_EQ(application.terminations, 1) << "closing the alert ends the agent";

    // A full second is twice the delay of the agent's other endings, so a late start of some part
    // or a second termination would show up in the checks below.
    dispatch().advanceSeconds(1.0);
    EXPECT_EQ(alerts.shown.size(), 1u) << "no consent question after the error";
    EXPECT_EQ(log.lines(), (Lines{"Launching Morvala agent...", "Failed to register HID Service"}));
    EXPECT_EQ(preferences.config.valueForKey("AgentStartFailure"), Value("Failed to register HID Service"))
        << "the preferences program learns why the agent ended";
    EXPECT_FALSE(ports.isServed(kInteropPortName));
    EXPECT_TRUE(hotKeys.calls().empty());
    EXPECT_TRUE(metricore.enabledCalls.empty());
    EXPECT_EQ(application.terminations, 1);
}

// While the preferences program runs, it shows the error in its own window: the agent shows no
// alert of its own and ends at once.
TEST_F(AgentLifecycle, AServiceErrorWhileThePreferencesProgramRunsIsLeftToItsWindow) {
    // The program has to be running before launch(), since the choice between an alert and the
    // other program's window is made when the service fails.
    startPreferences();
    bluetooth.failAddService(0, 0x2BC);
    launch();
    // The failure is written to the agent's own store; this lets it reach the store of the
    // preferences program.
    dispatch().runPending();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(application.terminations, 1);
    EXPECT_EQ(preferences.config.valueForKey("AgentStartFailure"), Value("Failed to register HID Service"));
}

TEST_F(AgentLifecycle, TheConsentQuestionComesAfterTheServerAndBeforeTheStatisticsSettings) {
    agentConfig().setValue(Value(), "UseMetricoreAsked");
    bool served = false;
    // Starting at 1, and served at false, makes both checks fail if the question is never shown.
    std::size_t statisticsCalls = 1;
    alerts.whileShown = [&](const AlertContent&) {
        served = ports.isServed(kInteropPortName);
        statisticsCalls = metricore.enabledCalls.size();
    };
    launch();
    EXPECT_TRUE(served);
    EXPECT_EQ(statisticsCalls, 0u);
}

TEST_F(AgentLifecycle, ObserversRunForTheStoreTheConnectionAndTheInputSource) {
    launch();
    dispatch().runPending();
    takeLog();

    preferences.config.setValue(true, "DisableHIDSimulation");
    // Each write is followed by its own run of the queue, so the agent sees three separate changes
    // instead of just the last value.
    dispatch().runPending();
    EXPECT_TRUE(delegate.dontSimulateHID());
    preferences.config.setValue(Value(), "DisableHIDSimulation");
    dispatch().runPending();
    EXPECT_TRUE(delegate.dontSimulateHID()) << "a removed key leaves the mirror alone";
    preferences.config.setValue(false, "DisableHIDSimulation");
    dispatch().runPending();

    preferences.config.setValue(true, "UseMetricore");
    dispatch().runPending();

    auto device = Device::withDictionary(deviceEntry("AA", "Phone"));
    // connect() is not called: setting and clearing the device is enough to give the two
    // connection lines.
    controller.setDevice(device);
    controller.setDevice(nullptr);

    // The three changes of DisableHIDSimulation give one line each. Removing the key repeats the
    // "disabled" line because the mirror still holds true; only the stored false starts the
    // simulation again.
    EXPECT_EQ(takeLog(), (Lines{"HID device class simulation is disabled", "HID device class simulation is disabled",
                                "Starting HID device class simulation", "We are connected to 'Phone'",
                                "We are disconnected"}));
    // The false comes from launch() and the true from the later change of the setting.
    EXPECT_EQ(metricore.enabledCalls, (std::vector<bool>{false, true}));
}

TEST_F(AgentLifecycle, WithSimulationDisabledAtStartNoClassOfDeviceIsSimulated) {
    // This goes into the agent's own store, so launch() finds it without any queued work having to
    // run first.
    agentConfig().setValue(true, "DisableHIDSimulation");
    launch();
    EXPECT_EQ(takeLog(), (Lines{"Launching Morvala agent...", "HID device class simulation is disabled", "Morvala agent launched."}));
    EXPECT_TRUE(bluetooth.controller()->classOfDeviceCalls().empty());
}

TEST_F(AgentLifecycle, AnInputSourceChangePressesTheLayoutSwitchOnTheDevice) {
    launch();
    // The host needs the same address as the device entry below, as that is how connect() reaches
    // it.
    auto phoneHost = bluetooth.addHost("AA", "phone");
    controller.setDevice(Device::withDictionary(deviceEntry("AA", "Phone")));
    controller.connect();
    // connect() only begins the opening of the channels; they are up after this second of
    // simulated time.
    dispatch().advanceSeconds(1.0);
    dispatch().runPending();
    // Whatever was written while connecting is dropped, so the two reports counted below belong to
    // the layout switch alone.
    phoneHost->clearWrites();

    inputSources.select(nullptr);
    dispatch().runPending();
    EXPECT_EQ(phoneHost->writesOn(bt::kPSMInterrupt).size(), 2u) << "layout switch pressed and released";
}

struct ConsentCase {
    const char* name;
    // Index of the button chosen: 0 is "alert-metricore.ok" and 1 is "alert-metricore.cancel".
    std::size_t answer;
    bool useMetricore;
};

class AgentConsent : public AgentLifecycle, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(AgentConsent, IsAskedOnceAndTheAnswerIsStoredForBothPrograms) {
    agentConfig().setValue(Value(), "UseMetricoreAsked");
    // Only the title gets a text. The message and the buttons have none, so they are expected to
    // show their own keys.
    bundle.setLocalizedString("alert-metricore.title", "Help improve Morvala?");
    alerts.answer = GetParam().answer;
    launch();
    dispatch().runPending();

    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "Help improve Morvala?");
    EXPECT_EQ(alerts.shown[0].buttons, (Lines{"alert-metricore.ok", "alert-metricore.cancel"}));
    EXPECT_EQ(alerts.shown[0].informativeText, "alert-metricore.message");
    EXPECT_EQ(alerts.shown[0].defaultButton, 1u) << "Return or Space typed by accident does not count usage";
    EXPECT_EQ(preferences.config.valueForKey("UseMetricore"), Value(GetParam().useMetricore));
    EXPECT_EQ(preferences.config.valueForKey("UseMetricoreAsked"), Value(true));
    // One call, already carrying the answer: the statistics settings are applied after the
    // question is settled, not before it and then again.
    EXPECT_EQ(metricore.enabledCalls, std::vector<bool>{GetParam().useMetricore});
}

INSTANTIATE_TEST_SUITE_P(Answers, AgentConsent,
                         ::testing::Values(ConsentCase{"Accepted", 0, true}, ConsentCase{"Declined", 1, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// The question closed by the agent's own ending (a signal, another program's quit request) is no
// answer: nothing is stored, and start-up stops there as the termination asks.
TEST_F(AgentLifecycle, AConsentQuestionClosedByTheProgramsEndingStoresNothing) {
    agentConfig().setValue(Value(), "UseMetricoreAsked");
    // This stands for neither button, so it must not be taken for a refusal.
    alerts.answer = Alerts::kNoAnswer;
    launch();
    dispatch().runPending();

    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(preferences.config.valueForKey("UseMetricore").isNil());
    // Nil matters here and false would not do: a stored false counts as asked, and the question
    // would not come up again.
    EXPECT_TRUE(preferences.config.valueForKey("UseMetricoreAsked").isNil());
    EXPECT_TRUE(agentConfig().valueForKey("UseMetricoreAsked").isNil()) << "the next start asks again";
    EXPECT_TRUE(metricore.enabledCalls.empty());
    EXPECT_EQ(takeLog().back(), "Starting HID device class simulation") << "no launch line after it";
}

// The presence of the key decides, not its value. With the question skipped, the stored
// UseMetricore goes straight to the statistics.
TEST_F(AgentLifecycle, AStoredFalseCountsAsAsked) {
    agentConfig().setValue(false, "UseMetricoreAsked");
    agentConfig().setValue(true, "UseMetricore");
    launch();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(metricore.enabledCalls, std::vector<bool>{true});
}

// ---- ending itself

TEST_F(AgentLifecycle, ASecondAgentGoesOnStartingAndEndsHalfASecondLater) {
    Interop first{ports};
    // The port name is taken before launch(), so the agent's own server setup has to fail.
    ASSERT_EQ(interop_setup(first, [](const Value&) {}), 0);
    launch();

    const Lines lines = takeLog();
    // The failure is the third of four lines: start-up still runs to its last line and keeps the
    // status item, and only the termination is delayed.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Failed to setup interop server. Terminating...");
    EXPECT_EQ(lines.back(), "Morvala agent launched.");
    EXPECT_EQ(statusBar.items().size(), 1u);
    // The two advances pin the delay from both sides: at 0.499999 s nothing has ended, and the
    // last microsecond brings the termination.
    dispatch().advanceSeconds(0.5 - 1e-6);
    EXPECT_EQ(application.terminations, 0);
    dispatch().advanceSeconds(1e-6);
    EXPECT_EQ(application.terminations, 1);
}

// Another agent owns the agent's name: this one takes nothing and ends as a second agent does.
TEST_F(AgentLifecycle, AnAgentThatAnotherRunsAlreadyEndsHalfASecondLaterWithTheSecondAgentsLines) {
    const std::uint64_t started = dispatch().now();
    // The test does not advance the clock itself. The call runs the dispatcher through the half
    // second and returns only then, which the clock difference below confirms.
    EXPECT_EQ(AgentAppDelegate::endAsSecondAgent(dispatch()), 0);
    EXPECT_EQ(takeLog(), (Lines{"Launching Morvala agent...", "Failed to setup interop server. Terminating...", "Morvala agent terminated"}));
    EXPECT_EQ(dispatch().now() - started, seconds(0.5));
}

TEST_F(AgentLifecycle, EndsHalfASecondAfterThePreferencesProgramThatStartedItQuits) {
    // Started before launch(): this order is what ties the agent's life to the preferences
    // program.
    auto preferencesApp = startPreferences();
    launch();
    takeLog();
    // Another program coming up must not be mistaken for the preferences program, so it leaves no
    // line.
    workspace.addRunning("org.example.other");
    EXPECT_TRUE(takeLog().empty());

    workspace.removeRunning(preferencesApp);
    EXPECT_EQ(takeLog(), Lines{"Terminating Agent because Preferences gone down"});
    dispatch().advanceSeconds(0.4);
    EXPECT_EQ(application.terminations, 0);
    dispatch().advanceSeconds(0.1);
    EXPECT_EQ(application.terminations, 1);

    startPreferences();
    workspace.removeRunning(workspace.runningApplications().back());
    dispatch().advanceSeconds(1.0);
    EXPECT_EQ(application.terminations, 1) << "decided once";
}

// Here the agent is launched first, so a preferences program that comes and goes later does not
// end it. Five seconds is ten times the delay used when it does.
TEST_F(AgentLifecycle, StartedWithoutThePreferencesProgramItOutlivesIt) {
    launch();
    auto preferencesApp = startPreferences();
    workspace.removeRunning(preferencesApp);
    dispatch().advanceSeconds(5.0);
    EXPECT_EQ(application.terminations, 0);
}

TEST_F(AgentLifecycle, QuitAsksThePreferencesProgramToQuitFirstThenEnds) {
    // This program is first in the running list, so the agent has to pick by identity and not by
    // position.
    auto other = workspace.addRunning("org.example.other", "/Applications/Other.app");
    auto preferencesApp = startPreferences();
    auto secondPreferences = startPreferences();
    launch();
    takeLog();

    menu.choose("Quit Morvala");
    EXPECT_EQ(takeLog(), (Lines{"Smart terminate called.", "Terminating Morvala app: /Applications/Morvala Preferences.app"}));
    EXPECT_EQ(preferencesApp->terminations, 1);
    EXPECT_EQ(secondPreferences->terminations, 0) << "only the first";
    EXPECT_EQ(other->terminations, 0);
    // The agent's own end comes a fixed half second after the request, checked to the microsecond.
    dispatch().advanceSeconds(0.5 - 1e-6);
    EXPECT_EQ(application.terminations, 0);
    dispatch().advanceSeconds(1e-6);
    EXPECT_EQ(application.terminations, 1);
}

TEST_F(AgentLifecycle, QuitWithoutThePreferencesProgramEndsHalfASecondLater) {
    launch();
    // Called directly and not through the menu. The delay is the same although there is no program
    // to ask.
    delegate.smartTerminate();
    dispatch().advanceSeconds(0.49);
    EXPECT_EQ(application.terminations, 0);
    dispatch().advanceSeconds(0.01);
    EXPECT_EQ(application.terminations, 1);
}

TEST_F(AgentLifecycle, TerminationRemovesTheStatusItem) {
    launch();
    takeLog();
    delegate.applicationWillTerminate();
    EXPECT_TRUE(statusBar.items().empty());
    // The delegate lets go of its own reference too, and both happen within the call, with no
    // queued work run.
    EXPECT_EQ(delegate.statusItem(), nullptr);
    EXPECT_EQ(takeLog(), Lines{"Morvala agent terminated"});
}

// However the agent ends, a connected host is left with every key up and its channels closed.
TEST_F(AgentLifecycle, TerminationReleasesTheKeysOnTheHostAndClosesItsChannels) {
    launch();
    auto phoneHost = bluetooth.addHost("AA", "phone");
    controller.setDevice(Device::withDictionary(deviceEntry("AA", "Phone")));
    controller.connect();
    dispatch().advanceSeconds(1.0);
    dispatch().runPending();
    // Writes and log lines from connecting are cleared, so what follows comes from the termination
    // alone.
    phoneHost->clearWrites();
    takeLog();

    // Nothing is dispatched after this call: the report and both closes must be complete when it
    // returns, because the process is about to end.
    delegate.applicationWillTerminate();

    const auto reports = phoneHost->writesOn(bt::kPSMInterrupt);
    ASSERT_EQ(reports.size(), 1u);
    // After the two leading bytes everything is zero, which means no key is down. It is sent even
    // though this test pressed none.
    EXPECT_EQ(reports[0], (Data{0xA1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(phoneHost->channel(bt::kPSMInterrupt)->isOpen());
    EXPECT_FALSE(phoneHost->channel(bt::kPSMControl)->isOpen());
    // The order is part of the check: the interrupt channel closes before the control channel.
    EXPECT_EQ(takeLog(), (Lines{"Closing INT channel.", "Closing CTL channel.", "Morvala agent terminated"}));
}

// ---- commands for the preferences program

TEST_F(AgentLifecycle, MenuCommandsLeaveTheCommandInTheStoreAndBringThePreferencesProgramUp) {
    launch();
    menu.choose("Add Device...");
    EXPECT_EQ(preferences.config.valueForKey("AgentCommand"), Value()) << "not merged yet";
    dispatch().runPending();
    EXPECT_EQ(preferences.config.valueForKey("AgentCommand"), Value("add_device"));
    ASSERT_EQ(workspace.launches().size(), 1u);
    EXPECT_EQ(workspace.launches()[0].target, AgentAppDelegate::kPreferencesBundleId);

    // Now the program is running, so the next command activates it and the launch count stays at
    // 1.
    auto preferencesApp = startPreferences();
    menu.choose("Preferences...");
    dispatch().runPending();
    EXPECT_EQ(preferences.config.valueForKey("AgentCommand"), Value("configure"));
    EXPECT_EQ(workspace.launches().size(), 1u);
    EXPECT_EQ(preferencesApp->activations, std::vector<unsigned>{kActivateIgnoringOtherApps});
}

TEST_F(AgentLifecycle, CheckForUpdatesSetsTheCommandAndClearsItHalfASecondLater) {
    launch();
    menu.choose("Check for Updates...");
    dispatch().runPending();
    EXPECT_EQ(preferences.config.valueForKey("CheckForUpdatesCommand"), Value(true));
    EXPECT_EQ(workspace.launches().size(), 1u);
    dispatch().advanceSeconds(0.5);
    // The agent clears the command in its own store; this second run carries the false over. The
    // reset also makes the next true a change of value again.
    dispatch().runPending();
    EXPECT_EQ(preferences.config.valueForKey("CheckForUpdatesCommand"), Value(false));

    auto preferencesApp = startPreferences();
    delegate.checkForUpdates();
    EXPECT_EQ(workspace.launches().size(), 1u) << "running: activated, not launched";
    EXPECT_EQ(preferencesApp->activations.size(), 1u);
}

TEST_F(AgentLifecycle, HelpOpensTheUserGuide) {
    launch();
    menu.choose("Help");
    EXPECT_EQ(workspace.openedURLs(), Lines{test::kUserGuide});
}

// ---- requests over the message port

class AgentRequests : public AgentLifecycle {
protected:
    // Both devices are stored but only AA-BB has a host to connect to. Each test begins with a
    // launched agent, its queued work done and its log empty.
    AgentRequests() {
        storeDevices({deviceEntry("AA-BB", "Phone"), deviceEntry("CC-DD", "TV")});
        bluetooth.addHost("AA-BB", "phone");
        launch();
        dispatch().runPending();
        takeLog();
    }
    // A result of 0 says that the request was delivered, not that it succeeded: an unknown device
    // or command gives 0 as well. The command travels inside the dictionary, next to the device.
    std::int32_t send(const char* command, Value dict = Value::dictionary()) { return interop_request(sender, command, &dict); }
    Value withDevice(const std::string& address) {
        Value d = Value::dictionary();
        d.set("device", address);
        return d;
    }
    Interop sender{ports};
};

TEST_F(AgentRequests, ConnectFindsTheDeviceIgnoringLetterCase) {
    EXPECT_EQ(send("connect", withDevice("aa-bb")), 0);
    ASSERT_NE(controller.device(), nullptr);
    EXPECT_EQ(controller.device()->address(), "AA-BB");
    // Both lines are there without any queued work being run, so the request is handled before
    // send() returns.
    EXPECT_EQ(takeLog(), (Lines{"We are connected to 'Phone'", "Connecting to 'Phone' ('AA-BB')"}));
}

TEST_F(AgentRequests, ConnectWhileConnectedDisconnects) {
    send("connect", withDevice("AA-BB"));
    dispatch().advanceSeconds(1.0);
    dispatch().runPending();
    takeLog();
    // The request names another device, yet it only ends the current connection: the controller is
    // left without a device and does not move on to CC-DD.
    EXPECT_EQ(send("connect", withDevice("CC-DD")), 0);
    EXPECT_EQ(takeLog().front(), "Shutting down connection");
    dispatch().runPending();
    EXPECT_EQ(controller.device(), nullptr);
}

TEST_F(AgentRequests, UnknownDevicesAndUnknownCommandsAreOnlyLogged) {
    EXPECT_EQ(send("connect", withDevice("EE-FF")), 0);
    // The device is known here, so the command alone is what the agent does not recognise; it logs
    // the whole request.
    EXPECT_EQ(send("pair", withDevice("AA-BB")), 0);
    EXPECT_EQ(takeLog(), (Lines{"Unable to find device with address 'EE-FF'",
                                "interop_callback: {\n    command = pair;\n    device = AA-BB;\n}"}));
    EXPECT_EQ(controller.device(), nullptr);
}

TEST_F(AgentRequests, ARequestWithoutCommandIsLogged) {
    // A nil address matches no stored device and is not an error.
    EXPECT_EQ(delegate.findDeviceByAddress(Value()), nullptr);
    // send() puts a command into every request, so one without it has to be handed to the delegate
    // directly.
    delegate.processRequest(withDevice("AA-BB"));
    EXPECT_EQ(takeLog(), Lines{"interop_callback: {\n    device = AA-BB;\n}"});
}

}  // namespace
}  // namespace morvala
