/*
 * Checks what the preferences program does when it becomes active and when the agent stores a
 * command for it. SetUp launches the program and takes the agent's end of the port, so connect
 * requests can be counted. On activation a stored command is considered first, then the last
 * connected device, and otherwise the preferences window is shown. A command that arrives in the
 * background activates the program by itself. The activation that follows launch connects nothing,
 * so a test of later behaviour has to use that one up first.
 */
#include <gtest/gtest.h>

#include "tests/Preferences/PreferencesStartUpFixture.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using namespace test;

class PreferencesActivation : public PreferencesStartUp {
protected:
    void SetUp() override {
        laterRun();
        launch();
        // Requests are recorded here and never answered with any action. Zero means that the port
        // was taken, and the assertion stops the test if it was not.
        served = interop_setup(agentInterop, [this](const Value& request) { requests.push_back(request); }) == 0;
        ASSERT_TRUE(served);
    }
    void storeDevices(std::size_t count) {
        Value list = Value::array();
        // The index fills the last digit, so two devices end in 00 and 01. Up to ten devices keep
        // the form of six two-digit groups.
        for (std::size_t i = 0; i < count; ++i) list.append(deviceEntry("00-11-22-33-44-0" + std::to_string(i)));
        agentWrites("Devices", list);
    }
    // Past the first activation after launch, with the program in the background and its window
    // closed.
    void settle() {
        delegate.applicationActivated();
        // Work left over from the launch has to run before the counters are cleared, or it could
        // still change them during the test.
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
    // The stored address decides which device is asked for: this is the second of the two in the
    // list.
    EXPECT_EQ(requests[0]["device"], Value("00-11-22-33-44-01"));
    EXPECT_TRUE(logged("Asking Agent to connect to '00-11-22-33-44-01'"));
    EXPECT_EQ(window.keyAndFront, 0);
}

TEST_F(PreferencesActivation, WithAVisibleWindowBecomingActiveDoesNothing) {
    // With no devices, an activation would normally bring up the preferences window, so the zero
    // below is due to the visible window alone.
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
    // The rows follow the order of the rules: a visible wizard wins over a command, a known
    // command over the last device, and the last device over showing the window. A remembered
    // device counts only while the list has devices. Without any, the window opens on tab 1; with
    // devices but no last one, the tab stays as it was.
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
        // A new rig for each row, because the first activation, the shown tab and the wizard's
        // step would otherwise carry over.
        test::PreferencesRig rig;
        rig.prefs.config.setValue(true, "WizardWasDisplayed");
        rig.workspace.addRunning(kAgent);
        rig.delegate.applicationDidFinishLaunching();
        // Uses up the activation after launch, so that the one under test may connect.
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
        // Step 1 is where neither form of the wizard starts (0 for the full one, 2 for the short
        // one), so finding it unchanged proves that the wizard was not restarted.
        rig.wizard.setStep(1);
        rig.window.visible = false;
        rig.window.keyAndFront = 0;

        rig.delegate.applicationDidBecomeActive();
        rig.machine.dispatch.runPending();

        // The command is removed in every row, including those where it was dropped or unknown, so
        // it cannot run at a later activation.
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
    // Everything checked up to runPending() happens during this write: the command is noticed, the
    // program activated and the wizard opened.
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
    // Removing the command must reach the agent's configuration as well, and that takes a run of
    // the queue.
    EXPECT_TRUE(agent.config.valueForKey("AgentCommand").isNil());
}

TEST_F(PreferencesActivation, ACommandWhileActiveIsCarriedOutAtOnce) {
    storeDevices(1);
    settle();
    // An active program gets no new activation event, so the command has to be carried out
    // directly.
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

    // Puts the program back in the background with both windows hidden. A command still stored
    // would now open the wizard a second time and make the count 2.
    application.active = false;
    window.visible = false;
    wizardWindow.visible = false;
    delegate.applicationDidBecomeActive();
    EXPECT_EQ(wizardWindow.shows, 1) << "nothing is left for a later activation";
}

TEST_F(PreferencesActivation, EmptyOrOddCommandsAreIgnored) {
    settle();
    agentWrites("AgentCommand", "");
    // The value need not be a string; a number must be passed over without activating the program.
    agentWrites("AgentCommand", 5);
    EXPECT_EQ(application.activations, 0);
    EXPECT_FALSE(logged("Got commamd: "));
}

TEST_F(PreferencesActivation, TheWizardFormsStartWhereTheyShould) {
    delegate.displayWizard(true);
    EXPECT_TRUE(wizard.howtoMode());
    EXPECT_EQ(wizard.step(), 2);
    // The wizard is still open in its short form, so this call has to reset both the mode and the
    // step. It counts as a second show even though the window was not closed in between.
    delegate.displayWizard(false);
    EXPECT_FALSE(wizard.howtoMode());
    EXPECT_EQ(wizard.step(), 0);
    EXPECT_EQ(wizardWindow.shows, 2);
}

// ---- An agent that fails at its start

}  // namespace
}  // namespace morvala
