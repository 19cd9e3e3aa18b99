/*
 * Runs the delegate's start-up against the simulated platform and checks what it stores, shows,
 * logs and starts. Most tests fill the store first, call launch, and then move the simulated clock
 * to reach delayed work such as the direct agent start after one second or the Dock icon switch
 * after half a second. laterRun stands for a user past the wizard with the agent running; tests
 * about a missing agent set WizardWasDisplayed themselves.
 */
#include <gtest/gtest.h>

#include "tests/Preferences/PreferencesStartUpFixture.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using namespace test;

TEST_F(PreferencesStartUp, FirstRunOpensTheFullWizardOverTheDevicesTab) {
    prefs.config.setValue(false, "ShowDockIcon");
    workspace.addRunning(kAgent);
    // The wizard is left in how-to mode on step 3, so the checks for mode off and step 0 prove a
    // reset and not just initial values.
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
    // One button is on, at index 1, matching the tab shown and the tab stored.
    EXPECT_EQ(window.buttons, (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(storeValue("SelectedTab"), Value(1));
    // The Dock icon stays although ShowDockIcon is NO.
    EXPECT_TRUE(processType.requests.empty());
    EXPECT_EQ(window.keyAndFront, 0);

    // A close that does not come from the wizard opens nothing; with the wizard as sender the
    // preferences window comes to the front and the program is activated.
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
    // Called directly instead of through launch, which would run the queue at once and hide the
    // moment between the first and the second makeVisible.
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

    // The test stored no paste hot key, so this value is the registered default.
    const Value paste = storeValue("PasteHotkey");
    EXPECT_EQ(paste["keyCode"], Value(9));
    ASSERT_EQ(storeValue("altHotKeys").count(), 1u);
    const Value entry = storeValue("altHotKeys").at(0);
    EXPECT_EQ(entry["action"], Value("PasteHotkey"));
    EXPECT_EQ(entry["title"], Value("Paste"));
    EXPECT_EQ(entry["dictionary"], paste);
    EXPECT_EQ(entry["data"], Value(0));
    // The count rules out keys beyond the four checked above.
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
    // Without the defaults file there is no PasteHotkey to copy, so altHotKeys is stored as an
    // empty array and not left missing. ShowDockIcon stays nil for the same reason: it has no
    // default of its own elsewhere.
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
    // The style must be the whole word, in upper or lower case: "DARK" counts and "Darker" does
    // not. A missing style or a number means light.
    for (const Case& c : {Case{"Dark", true}, Case{"dark", true}, Case{"DARK", true}, Case{Value(), false},
                          Case{"Light", false}, Case{"Darker", false}, Case{Value(1), false}}) {
        // Each case needs its own rig, because the first one stores DarkMode and a stored value is
        // kept over the system appearance.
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
    // Searching every line shows that the defaulting step was skipped, not just that it happened
    // to reach the same value.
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
    // No pane was shown at all, and the string stays in the store as it was.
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
    // The two steps straddle the one second limit: nothing has started at 0.99 s, and the agent
    // has been started by 1.01 s.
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
        // The agent appears one queue turn after the login item is enabled, as a real start would
        // not be immediate. launch runs that turn, so the agent is there before the one second
        // check and no direct start follows.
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
    // With OpenAtLogin off, an exit makes no login item call at all, not even one that repeats
    // false.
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
    // The 1 in the message is the requested state, on. The failure does not cancel the delayed
    // check, which then starts the agent directly.
    EXPECT_TRUE(logged("SMLoginItemSetEnabled(com.vostra.mvk.kicker.site, 1) failed"));
    machine.dispatch.advanceSeconds(1);
    EXPECT_EQ(workspace.launches().size(), 1u);
}

TEST_F(PreferencesStartUp, AnAgentThatQuitsIsStartedAgain) {
    prefs.config.setValue(true, "WizardWasDisplayed");
    auto agentApp = workspace.addRunning(kAgent);
    launch();
    // Start-up makes login item calls of its own, so the exit is measured against this count.
    const auto callsAtStart = loginItems.calls.size();
    EXPECT_TRUE(delegate.agentIsLaunched());

    workspace.removeRunning(agentApp);
    EXPECT_FALSE(delegate.agentIsLaunched());
    // The exit applies the login item once more, since OpenAtLogin is on by default here. The
    // direct start follows a second later because nothing in this test lets the login item bring
    // up an agent.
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
    // A string is no valid choice, so of the three writes just the first and the last reach the
    // login item.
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
    // The second change restarts the wait. The first would have been due at 0.5 s, but at 0.79 s
    // nothing has been requested; the switch comes at 0.8 s, half a second after the second
    // change.
    machine.dispatch.advanceSeconds(0.49);
    EXPECT_TRUE(processType.requests.empty());
    machine.dispatch.advanceSeconds(0.02);
    EXPECT_EQ(processType.requests, std::vector<Type>{Type::kForeground});

    // A string is ignored here too, so a full second later the count is still one.
    prefs.config.setValue("no", "ShowDockIcon");
    machine.dispatch.advanceSeconds(1);
    EXPECT_EQ(processType.requests.size(), 1u);
}

TEST_F(PreferencesStartUp, PreparesTheUpdaterAndChecksWhenTheAgentAsks) {
    laterRun();
    // A request stored before the program starts is honoured during start-up, which accounts for
    // the first check.
    prefs.config.setValue(true, "CheckForUpdatesCommand");
    launch();
    EXPECT_EQ(updater.bundlePath, std::string(kBundlePath));
    EXPECT_EQ(updater.automaticChecks, false);
    EXPECT_EQ(updater.checks, 1);

    // Writing false asks for nothing, and it makes the next true a change of value again.
    agentWrites("CheckForUpdatesCommand", false);
    EXPECT_EQ(updater.checks, 1);
    agentWrites("CheckForUpdatesCommand", true);
    EXPECT_EQ(updater.checks, 2);
}

TEST_F(PreferencesStartUp, SwitchingTabsKeepsTheTopEdgeAndFitsTheWindowToThePane) {
    laterRun();
    launch();
    const Rect start = window.frame();
    // The y of a frame is its bottom edge, so the top is y plus height. Keeping the top fixed
    // means that y has to move whenever the height changes.
    const double top = start.y + start.height;
    for (int tab : {0, 1, 2, 1}) {
        delegate.switchTab(tab);
        const Size pane = window.panes[tab].size;
        // The height adds the fake window's title bar and tab strip to the pane. Tab 1 gives 22 +
        // 60 + 420 = 502, so with a top edge at 700 the new y is 198.
        const Size expected{pane.width, 22 + 60 + pane.height};
        EXPECT_EQ(window.frame().y + window.frame().height, top) << tab;
        EXPECT_EQ(window.frame().x, start.x);
        EXPECT_EQ((Size{window.frame().width, window.frame().height}), expected) << tab;
        // Equal minimum and maximum sizes keep the window from being resized by hand.
        EXPECT_EQ(window.minSize, expected);
        EXPECT_EQ(window.maxSize, expected);
        EXPECT_EQ(window.shownTab(), tab);
        for (int b = 0; b < 3; ++b) EXPECT_EQ(window.buttons[b], b == tab);
        EXPECT_EQ(storeValue("SelectedTab"), Value(tab));
    }

    const Rect before = window.frame();
    // A tab with no pane turns all the buttons off and is stored, but the pane of tab 1 and the
    // frame stay. Asking the fake window for pane 7 would throw, so this also shows that no pane
    // is looked up.
    delegate.selectTab(7);
    EXPECT_EQ(window.buttons, (std::array<bool, 3>{}));
    EXPECT_EQ(window.shownTab(), 1);
    EXPECT_EQ(window.frame(), before);
    EXPECT_EQ(storeValue("SelectedTab"), Value(7));
}

// ---- Activation ----

}  // namespace
}  // namespace morvala
