#include <gtest/gtest.h>

#include "tests/Preferences/PreferencesRig.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;
using sim::SimLoginItems;
using Type = ProcessApplicationType;

constexpr const char* kKicker = PreferencesAppDelegate::kKickerBundleId;
constexpr const char* kAgent = PreferencesAppDelegate::kAgentBundleId;

Value deviceEntry(const std::string& address) {
    Value entry = Value::dictionary();
    entry.set("address", address);
    entry.set("title", "Phone " + address);
    entry.set("type", "phone");
    entry.set("hotkey", Value::dictionary());
    return entry;
}

class PreferencesStartUp : public ::testing::Test, protected test::PreferencesRig {
protected:
    // A user who has been through the wizard, with the agent running.
    void laterRun() {
        prefs.config.setValue(true, "WizardWasDisplayed");
        workspace.addRunning(kAgent);
    }
    void launch() {
        delegate.applicationDidFinishLaunching();
        machine.dispatch.runPending();
    }
    bool logged(const std::string& line) const { return log.contains(line); }

    test::LogCapture log;
};

TEST_F(PreferencesStartUp, FirstRunOpensTheFullWizardOverTheDevicesTab) {
    prefs.config.setValue(false, "ShowDockIcon");
    workspace.addRunning(kAgent);
    wizard.setHowtoMode(true);
    wizard.setStep(3);
    launch();

    EXPECT_EQ(storeValue("WizardWasDisplayed"), Value(true));
    EXPECT_EQ(storeValue("UseMetricoreAsked"), Value(true)) << "the wizard asks; the agent opens no question over it";
    EXPECT_FALSE(storeValue("UseMetricore").boolValue()) << "nothing counted until the user says so";
    EXPECT_TRUE(logged("Looks like we're launched for a first time. Displaing wizard..."));
    EXPECT_EQ(wizardWindow.shows, 1);
    EXPECT_FALSE(wizard.howtoMode());
    EXPECT_EQ(wizard.step(), 0);
    EXPECT_EQ(window.shownTab(), 1);
    EXPECT_EQ(window.buttons, (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(storeValue("SelectedTab"), Value(1));
    // The Dock icon stays although ShowDockIcon is NO.
    EXPECT_TRUE(processType.requests.empty());
    EXPECT_EQ(window.keyAndFront, 0);

    delegate.windowWillClose(nullptr);
    EXPECT_EQ(window.keyAndFront, 0);
    delegate.windowWillClose(&wizard);
    EXPECT_TRUE(logged("Wizard window closed. Opening preferences..."));
    EXPECT_EQ(window.keyAndFront, 1);
    EXPECT_EQ(application.activations, 1);
}

TEST_F(PreferencesStartUp, LaterRunWithoutDockIconBecomesAnElementAndShowsTheWindowTwice) {
    laterRun();
    prefs.config.setValue(false, "ShowDockIcon");
    delegate.applicationDidFinishLaunching();

    EXPECT_EQ(processType.requests, std::vector<Type>{Type::kUIElement});
    EXPECT_EQ(window.madeVisible, 1);
    machine.dispatch.runPending();
    EXPECT_EQ(window.madeVisible, 2);
    EXPECT_EQ(wizardWindow.shows, 0);
}

TEST_F(PreferencesStartUp, RegistersDefaultsAndCopiesThePasteHotKeyIntoAltHotKeys) {
    laterRun();
    bundle.setLocalizedString("paste", "Paste");
    launch();

    const Value paste = storeValue("PasteHotkey");
    EXPECT_EQ(paste["keyCode"], Value(9));
    ASSERT_EQ(storeValue("altHotKeys").count(), 1u);
    const Value entry = storeValue("altHotKeys").at(0);
    EXPECT_EQ(entry["action"], Value("PasteHotkey"));
    EXPECT_EQ(entry["title"], Value("Paste"));
    EXPECT_EQ(entry["dictionary"], paste);
    EXPECT_EQ(entry["data"], Value(0));
    EXPECT_EQ(entry.count(), 4u);

    // A newly recorded paste hot key reaches altHotKeys only at the next start.
    Value recorded = Value::dictionary();
    recorded.set("keyCode", 1);
    recorded.set("modifierFlags", 0x100000);
    prefs.config.setValue(recorded, "PasteHotkey");
    EXPECT_EQ(storeValue("altHotKeys").at(0)["dictionary"], paste);
}

TEST_F(PreferencesStartUp, WithoutDefaultsThereIsNoPasteHotKeyToOffer) {
    laterRun();
    bundle.removeResource("Defaults.plist");
    launch();
    EXPECT_EQ(storeValue("altHotKeys"), Value::array());
    EXPECT_TRUE(storeValue("ShowDockIcon").isNil());
}

TEST_F(PreferencesStartUp, DarkModeFollowsTheSystemAppearanceWhenNotStored) {
    struct Case {
        Value style;
        bool dark;
    };
    for (const Case& c : {Case{"Dark", true}, Case{"dark", true}, Case{"DARK", true}, Case{Value(), false},
                          Case{"Light", false}, Case{"Darker", false}, Case{Value(1), false}}) {
        test::PreferencesRig rig;
        test::LogCapture lines;
        rig.prefs.config.setValue(true, "WizardWasDisplayed");
        rig.appearance.style = c.style;
        rig.delegate.applicationDidFinishLaunching();
        EXPECT_EQ(rig.storeValue("DarkMode"), Value(c.dark)) << c.style.description();
        EXPECT_TRUE(lines.contains(std::string("Defaulting DarkMode to ") + (c.dark ? "enabled" : "disabled")));
    }
}

TEST_F(PreferencesStartUp, AStoredDarkModeIsKept) {
    laterRun();
    prefs.config.setValue(false, "DarkMode");
    appearance.style = "Dark";
    launch();
    EXPECT_EQ(storeValue("DarkMode"), Value(false));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("Defaulting DarkMode"), std::string::npos) << line;
}

TEST_F(PreferencesStartUp, RestoresTheStoredTab) {
    laterRun();
    prefs.config.setValue(2, "SelectedTab");
    launch();
    EXPECT_TRUE(logged("Restoring tab selection: 2"));
    EXPECT_EQ(window.shownTab(), 2);
}

TEST_F(PreferencesStartUp, AStoredTabThatIsNoNumberIsIgnored) {
    laterRun();
    prefs.config.setValue("2", "SelectedTab");
    launch();
    EXPECT_EQ(window.shown, nullptr);
    EXPECT_EQ(storeValue("SelectedTab"), Value("2"));
}

// Agent not running and OpenAtLogin NO: the login item is left off (the start-up only applies
// the choice); one second later the agent is started directly if it has still not shown up.
TEST_F(PreferencesStartUp, StartsAMissingAgentDirectlyWithoutTurningOnALoginItemThatIsOff) {
    prefs.config.setValue(true, "WizardWasDisplayed");
    prefs.config.setValue(false, "OpenAtLogin");
    launch();

    EXPECT_EQ(loginItems.calls, (std::vector<SimLoginItems::Call>{{kKicker, false}}));
    EXPECT_TRUE(logged("Launching Morvala Agent"));
    EXPECT_TRUE(logged("Morvala agent won't launch at login"));
    EXPECT_FALSE(delegate.agentIsLaunched());
    machine.dispatch.advanceSeconds(0.99);
    EXPECT_TRUE(workspace.launches().empty());
    machine.dispatch.advanceSeconds(0.02);
    EXPECT_TRUE(logged("Agent did not launched. Launching agent directly..."));
    ASSERT_EQ(workspace.launches().size(), 1u);
    EXPECT_EQ(workspace.launches()[0].target, kAgent);
}

TEST_F(PreferencesStartUp, AnAgentThatTheLoginItemStartsIsNotStartedTwice) {
    prefs.config.setValue(true, "WizardWasDisplayed");
    loginItems.onStart = [this](const std::string& id) {
        if (id == kKicker) machine.dispatch.mainQueue().async([this] { workspace.addRunning(kAgent); });
    };
    launch();
    EXPECT_TRUE(delegate.agentIsLaunched());
    machine.dispatch.advanceSeconds(2);
    EXPECT_TRUE(workspace.launches().empty());
    EXPECT_EQ(loginItems.states[kKicker], true);  // OpenAtLogin YES from Defaults.plist
}

// The user's choice outlives every restart of the agent.
TEST_F(PreferencesStartUp, AnAgentRestartLeavesALoginItemThatIsOffOff) {
    prefs.config.setValue(true, "WizardWasDisplayed");
    prefs.config.setValue(false, "OpenAtLogin");
    auto agentApp = workspace.addRunning(kAgent);
    launch();
    loginItems.calls.clear();

    workspace.removeRunning(agentApp);
    EXPECT_TRUE(loginItems.calls.empty());
    EXPECT_FALSE(loginItems.states[kKicker]);
    machine.dispatch.advanceSeconds(1);
    ASSERT_EQ(workspace.launches().size(), 1u) << "started directly";
    EXPECT_EQ(workspace.launches()[0].target, kAgent);
}

TEST_F(PreferencesStartUp, AFailingLoginItemIsLoggedAndTheDirectStartCoversIt) {
    prefs.config.setValue(true, "WizardWasDisplayed");
    loginItems.succeed = false;
    launch();
    EXPECT_TRUE(logged("SMLoginItemSetEnabled(com.vostra.mvk.kicker.site, 1) failed"));
    machine.dispatch.advanceSeconds(1);
    EXPECT_EQ(workspace.launches().size(), 1u);
}

TEST_F(PreferencesStartUp, AnAgentThatQuitsIsStartedAgain) {
    prefs.config.setValue(true, "WizardWasDisplayed");
    auto agentApp = workspace.addRunning(kAgent);
    launch();
    const auto callsAtStart = loginItems.calls.size();
    EXPECT_TRUE(delegate.agentIsLaunched());

    workspace.removeRunning(agentApp);
    EXPECT_FALSE(delegate.agentIsLaunched());
    ASSERT_EQ(loginItems.calls.size(), callsAtStart + 1);
    EXPECT_EQ(loginItems.calls.back(), (SimLoginItems::Call{kKicker, true}));
    machine.dispatch.advanceSeconds(1);
    ASSERT_EQ(workspace.launches().size(), 1u);

    // Another program coming and going with the agent running starts nothing.
    workspace.addRunning(kAgent);
    auto other = workspace.addRunning("org.example.other");
    workspace.removeRunning(other);
    machine.dispatch.advanceSeconds(1);
    EXPECT_EQ(workspace.launches().size(), 1u);
}

TEST_F(PreferencesStartUp, OpenAtLoginFollowsTheCheckBoxAndIgnoresOtherTypes) {
    laterRun();
    launch();
    EXPECT_TRUE(logged("Morvala agent will be launched at login"));
    loginItems.calls.clear();
    prefs.config.setValue(false, "OpenAtLogin");
    prefs.config.setValue("yes", "OpenAtLogin");
    prefs.config.setValue(true, "OpenAtLogin");
    EXPECT_EQ(loginItems.calls, (std::vector<SimLoginItems::Call>{{kKicker, false}, {kKicker, true}}));
}

TEST_F(PreferencesStartUp, TwoDockIconChangesWithinHalfASecondSwitchOnceToTheLast) {
    laterRun();
    launch();
    processType.requests.clear();
    prefs.config.setValue(false, "ShowDockIcon");
    machine.dispatch.advanceSeconds(0.3);
    prefs.config.setValue(true, "ShowDockIcon");
    machine.dispatch.advanceSeconds(0.49);
    EXPECT_TRUE(processType.requests.empty());
    machine.dispatch.advanceSeconds(0.02);
    EXPECT_EQ(processType.requests, std::vector<Type>{Type::kForeground});

    prefs.config.setValue("no", "ShowDockIcon");
    machine.dispatch.advanceSeconds(1);
    EXPECT_EQ(processType.requests.size(), 1u);
}

TEST_F(PreferencesStartUp, PreparesTheUpdaterAndChecksWhenTheAgentAsks) {
    laterRun();
    prefs.config.setValue(true, "CheckForUpdatesCommand");
    launch();
    EXPECT_EQ(updater.bundlePath, std::string(kBundlePath));
    EXPECT_EQ(updater.automaticChecks, false);
    EXPECT_EQ(updater.checks, 1);

    agentWrites("CheckForUpdatesCommand", false);
    EXPECT_EQ(updater.checks, 1);
    agentWrites("CheckForUpdatesCommand", true);
    EXPECT_EQ(updater.checks, 2);
}

TEST_F(PreferencesStartUp, SwitchingTabsKeepsTheTopEdgeAndFitsTheWindowToThePane) {
    laterRun();
    launch();
    const Rect start = window.frame();
    const double top = start.y + start.height;
    for (int tab : {0, 1, 2, 1}) {
        delegate.switchTab(tab);
        const Size pane = window.panes[tab].size;
        const Size expected{pane.width, 22 + 60 + pane.height};
        EXPECT_EQ(window.frame().y + window.frame().height, top) << tab;
        EXPECT_EQ(window.frame().x, start.x);
        EXPECT_EQ((Size{window.frame().width, window.frame().height}), expected) << tab;
        EXPECT_EQ(window.minSize, expected);
        EXPECT_EQ(window.maxSize, expected);
        EXPECT_EQ(window.shownTab(), tab);
        for (int b = 0; b < 3; ++b) EXPECT_EQ(window.buttons[b], b == tab);
        EXPECT_EQ(storeValue("SelectedTab"), Value(tab));
    }

    const Rect before = window.frame();
    delegate.selectTab(7);
    EXPECT_EQ(window.buttons, (std::array<bool, 3>{}));
    EXPECT_EQ(window.shownTab(), 1);
    EXPECT_EQ(window.frame(), before);
    EXPECT_EQ(storeValue("SelectedTab"), Value(7));
}

// ---- Activation ----

class PreferencesActivation : public PreferencesStartUp {
protected:
    void SetUp() override {
        laterRun();
        launch();
        served = interop_setup(agentInterop, [this](const Value& request) { requests.push_back(request); }) == 0;
        ASSERT_TRUE(served);
    }
    void storeDevices(std::size_t count) {
        Value list = Value::array();
        for (std::size_t i = 0; i < count; ++i) list.append(deviceEntry("00-11-22-33-44-0" + std::to_string(i)));
        agentWrites("Devices", list);
    }
    // Past the first activation after launch, with the program in the background and its window
    // closed.
    void settle() {
        delegate.applicationActivated();
        machine.dispatch.runPending();
        window.visible = false;
        window.keyAndFront = 0;
        application.activations = 0;
        application.active = false;
        wizardWindow.shows = 0;
        log.clear();
    }

    Interop agentInterop{ports};
    bool served = false;
    std::vector<Value> requests;
};

TEST_F(PreferencesActivation, WithALastDeviceConnectsItWithoutAWindowButNotRightAfterLaunch) {
    storeDevices(2);
    agentWrites("LastConnectedDevice", "00-11-22-33-44-01");
    delegate.applicationDidBecomeActive();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(window.keyAndFront, 0);

    delegate.applicationDidBecomeActive();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["command"], Value("connect"));
    EXPECT_EQ(requests[0]["device"], Value("00-11-22-33-44-01"));
    EXPECT_TRUE(logged("Asking Agent to connect to '00-11-22-33-44-01'"));
    EXPECT_EQ(window.keyAndFront, 0);
}

TEST_F(PreferencesActivation, WithAVisibleWindowBecomingActiveDoesNothing) {
    storeDevices(0);
    window.visible = true;
    delegate.applicationDidBecomeActive();
    EXPECT_EQ(window.keyAndFront, 0);
}

TEST_F(PreferencesActivation, FollowsTheFirstRuleThatApplies) {
    struct Case {
        const char* name;
        bool wizardVisible;
        Value command;
        bool lastDevice;
        std::size_t devices;
        // Expected:
        int wizardShows;
        int tab;  // -1: unchanged (the General tab of SetUp)
        bool preferencesShown;
        bool howto;
        std::size_t connects;
    };
    const Case cases[] = {
        {"wizard visible drops the command", true, "configure", true, 1, 1, -1, false, false, 0},
        {"configure", false, "configure", true, 1, 0, 0, true, false, 0},
        {"add_device", false, "add_device", true, 1, 1, 1, false, true, 0},
        {"last device", false, Value(), true, 1, 0, -1, false, false, 1},
        {"unknown command counts as none", false, "jump", true, 1, 0, -1, false, false, 1},
        {"last device but no devices", false, Value(), true, 0, 0, 1, true, false, 0},
        {"no devices", false, Value(), false, 0, 0, 1, true, false, 0},
        {"devices but no last", false, Value(), false, 2, 0, -1, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PreferencesRig rig;
        rig.prefs.config.setValue(true, "WizardWasDisplayed");
        rig.workspace.addRunning(kAgent);
        rig.delegate.applicationDidFinishLaunching();
        rig.delegate.applicationActivated();
        rig.delegate.selectTab(0);
        Interop agentSide{rig.ports};
        std::vector<Value> received;
        interop_setup(agentSide, [&](const Value& request) { received.push_back(request); });

        Value list = Value::array();
        for (std::size_t i = 0; i < c.devices; ++i) list.append(deviceEntry("AA-" + std::to_string(i)));
        rig.prefs.config.setValue(list, "Devices");
        if (c.lastDevice) rig.prefs.config.setValue("AA-0", "LastConnectedDevice");
        rig.prefs.config.setValue(c.command, "AgentCommand");
        rig.wizardWindow.loaded = rig.wizardWindow.visible = c.wizardVisible;
        rig.wizard.setStep(1);
        rig.window.visible = false;
        rig.window.keyAndFront = 0;

        rig.delegate.applicationDidBecomeActive();
        rig.machine.dispatch.runPending();

        EXPECT_TRUE(rig.storeValue("AgentCommand").isNil());
        EXPECT_EQ(rig.wizardWindow.shows, c.wizardShows);
        EXPECT_EQ(rig.window.shownTab(), c.tab == -1 ? 0 : c.tab);
        EXPECT_EQ(rig.window.keyAndFront > 0, c.preferencesShown);
        if (c.howto) {
            EXPECT_TRUE(rig.wizard.howtoMode());
            EXPECT_EQ(rig.wizard.step(), 2);
        } else {
            EXPECT_EQ(rig.wizard.step(), 1);
        }
        EXPECT_EQ(received.size(), c.connects);
    }
}

TEST_F(PreferencesActivation, AnAddDeviceCommandWhileInactiveActivatesAndOpensTheShortWizard) {
    storeDevices(1);
    settle();
    agentWrites("AgentCommand", "add_device");

    EXPECT_TRUE(logged("Got commamd: add_device"));
    EXPECT_TRUE(logged("Activating..."));
    EXPECT_EQ(application.activations, 1);
    EXPECT_EQ(window.shownTab(), 1);
    EXPECT_TRUE(wizard.howtoMode());
    EXPECT_EQ(wizard.step(), 2);
    EXPECT_EQ(wizardWindow.shows, 1);
    EXPECT_TRUE(storeValue("AgentCommand").isNil());
    machine.dispatch.runPending();
    EXPECT_TRUE(agent.config.valueForKey("AgentCommand").isNil());
}

TEST_F(PreferencesActivation, ACommandWhileActiveIsCarriedOutAtOnce) {
    storeDevices(1);
    settle();
    application.active = true;
    agentWrites("AgentCommand", "configure");
    EXPECT_TRUE(logged("We're allready active."));
    EXPECT_EQ(application.activations, 1);  // from displayPreferences
    EXPECT_EQ(window.shownTab(), 0);
    EXPECT_EQ(window.keyAndFront, 1);
}

// With the window on screen and the program in the background, the command is carried out as it
// arrives; a stored command would otherwise run at some later, unrelated activation.
TEST_F(PreferencesActivation, ACommandWhileTheWindowIsVisibleIsCarriedOutAsItArrives) {
    storeDevices(1);
    settle();
    window.visible = true;
    agentWrites("AgentCommand", "add_device");
    EXPECT_TRUE(logged("Activating..."));
    EXPECT_EQ(wizardWindow.shows, 1);
    EXPECT_EQ(window.shownTab(), 1);
    EXPECT_TRUE(storeValue("AgentCommand").isNil());

    application.active = false;
    window.visible = false;
    wizardWindow.visible = false;
    delegate.applicationDidBecomeActive();
    EXPECT_EQ(wizardWindow.shows, 1) << "nothing is left for a later activation";
}

TEST_F(PreferencesActivation, EmptyOrOddCommandsAreIgnored) {
    settle();
    agentWrites("AgentCommand", "");
    agentWrites("AgentCommand", 5);
    EXPECT_EQ(application.activations, 0);
    EXPECT_FALSE(logged("Got commamd: "));
}

TEST_F(PreferencesActivation, TheWizardFormsStartWhereTheyShould) {
    delegate.displayWizard(true);
    EXPECT_TRUE(wizard.howtoMode());
    EXPECT_EQ(wizard.step(), 2);
    delegate.displayWizard(false);
    EXPECT_FALSE(wizard.howtoMode());
    EXPECT_EQ(wizard.step(), 0);
    EXPECT_EQ(wizardWindow.shows, 2);
}

// ---- An agent that fails at its start

class PreferencesAgentFailure : public PreferencesStartUp {
protected:
    void SetUp() override {
        prefs.config.setValue(true, "WizardWasDisplayed");
        agentApp = workspace.addRunning(kAgent);
        launch();
        machine.dispatch.advanceSeconds(1);
        launchesBefore = workspace.launches().size();
        loginItems.calls.clear();
    }
    std::size_t launchesSince() const { return workspace.launches().size() - launchesBefore; }
    std::size_t launchesBefore = 0;
    std::shared_ptr<sim::SimRunningApplication> agentApp;
    // The agent stores why it ended, then ends: its failure arrives before its exit.
    void agentFails() {
        agentWrites("AgentStartFailure", "Failed to register HID Service");
        workspace.removeRunning(agentApp);
    }
};

TEST_F(PreferencesAgentFailure, IsShownOnceInThisProgramsWindowAndStartsNoAgentAgain) {
    alerts.answer = 1;  // Close
    agentFails();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "Failed to register HID Service");
    EXPECT_NE(alerts.shown[0].informativeText.find("then choose Try Again"), std::string::npos);
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"Try Again", "Close"}));
    EXPECT_GE(window.keyAndFront, 1) << "over the preferences window";
    EXPECT_TRUE(logged("Morvala agent could not start: Failed to register HID Service"));

    machine.dispatch.advanceSeconds(5);
    workspace.removeRunning(workspace.addRunning("org.example.other"));
    machine.dispatch.advanceSeconds(5);
    EXPECT_EQ(launchesSince(), 0u) << "no agent, directly or";
    EXPECT_TRUE(loginItems.calls.empty()) << "through the login item";
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(PreferencesAgentFailure, TryAgainStartsTheAgentOnce) {
    alerts.answer = 0;  // Try Again
    agentFails();
    EXPECT_TRUE(storeValue("AgentStartFailure").isNil());
    machine.dispatch.advanceSeconds(1);
    ASSERT_EQ(launchesSince(), 1u);
    EXPECT_EQ(workspace.launches().back().target, kAgent);
}

TEST_F(PreferencesAgentFailure, AChangedTransportStartsTheAgentAgain) {
    alerts.answer = 1;
    agentFails();
    agentWrites("BluetoothTransport", "virtual");
    EXPECT_TRUE(logged("The Bluetooth transport changed: starting Morvala agent again"));
    machine.dispatch.advanceSeconds(1);
    EXPECT_EQ(launchesSince(), 1u);
}

// Starting this program is the user asking again: an earlier failure is forgotten.
TEST_F(PreferencesStartUp, AStartForgetsAnEarlierAgentsFailureAndStartsTheAgent) {
    prefs.config.setValue(true, "WizardWasDisplayed");
    prefs.config.setValue("Failed to register HID Service", "AgentStartFailure");
    launch();
    EXPECT_TRUE(storeValue("AgentStartFailure").isNil());
    machine.dispatch.advanceSeconds(1);
    ASSERT_EQ(workspace.launches().size(), 1u);
    EXPECT_EQ(workspace.launches()[0].target, kAgent);
}

}  // namespace
}  // namespace morvala
