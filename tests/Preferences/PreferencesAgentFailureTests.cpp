/*
 * Plays an agent that stores a start failure and then exits, and checks what the preferences
 * program does about it. The fixture launches with a running agent, lets the start-up delay pass
 * and takes its baselines, so the tests count just the starts that follow the failure. Closing the
 * alert leaves the agent stopped, while Try Again, a changed transport or a new start of the
 * program brings it back.
 */
#include <gtest/gtest.h>

#include "tests/Preferences/PreferencesStartUpFixture.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using namespace test;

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
        // agentWrites also runs the queue, so the stored reason arrives before the exit is
        // reported.
        agentWrites("AgentStartFailure", "Failed to register HID Service");
        workspace.removeRunning(agentApp);
    }
};

TEST_F(PreferencesAgentFailure, IsShownOnceInThisProgramsWindowAndStartsNoAgentAgain) {
    // The answer is an index into the alert's buttons and is set beforehand, because the alert is
    // answered while agentFails is still running.
    alerts.answer = 1;  // Close
    agentFails();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "Failed to register HID Service");
    EXPECT_NE(alerts.shown[0].informativeText.find("then choose Try Again"), std::string::npos);
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"Try Again", "Close"}));
    EXPECT_GE(window.keyAndFront, 1) << "over the preferences window";
    EXPECT_TRUE(logged("Morvala agent could not start: Failed to register HID Service"));

    machine.dispatch.advanceSeconds(5);
    // An unrelated program's exit is another chance to notice the missing agent, and it must not
    // restart it either.
    workspace.removeRunning(workspace.addRunning("org.example.other"));
    machine.dispatch.advanceSeconds(5);
    EXPECT_EQ(launchesSince(), 0u) << "no agent, directly or";
    EXPECT_TRUE(loginItems.calls.empty()) << "through the login item";
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(PreferencesAgentFailure, TryAgainStartsTheAgentOnce) {
    alerts.answer = 0;  // Try Again
    agentFails();
    // The old failure is gone before the new agent starts, so it cannot be taken for a failure of
    // that one.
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
