/*
 * Exercises finding, activating and launching applications by bundle identifier against a
 * simulated workspace, so no real program starts. A test first sets what is running or installed,
 * then calls Tools, and finally reads back what the workspace recorded. Captured log lines are
 * compared too, which makes their exact wording and number part of the expected behaviour.
 */
#include "Common/Tools.h"

#include <gtest/gtest.h>

#include "Platform/Sim/SimWorkspace.h"
#include "tests/Support/LogCapture.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;
const std::string kPreferences = "com.vostra.mvk.site";
const std::string kAgent = "com.vostra.mvk.agent.site";

TEST(Tools, FindsARunningApplicationByItsExactIdentifier) {
    sim::SimWorkspace workspace;
    test::LogCapture log;
    EXPECT_FALSE(Tools::findRunningAppByBundleId(workspace, kPreferences));
    workspace.addRunning(kAgent);
    workspace.addRunning("COM.vostra.mvk.site");
    EXPECT_FALSE(Tools::findRunningAppByBundleId(workspace, kPreferences)) << "letter case counts";
    workspace.addRunning(kPreferences);
    EXPECT_TRUE(Tools::findRunningAppByBundleId(workspace, kPreferences));
    EXPECT_TRUE(log.lines().empty());
}

TEST(Tools, ActivatesEveryRunningInstanceIgnoringOtherApplications) {
    sim::SimWorkspace workspace;
    // Both instances share the identifier and differ in path. Stopping at the first match would
    // leave the second one's activations empty.
    auto first = workspace.addRunning(kPreferences, "/a/Morvala Preferences.app");
    auto other = workspace.addRunning(kAgent);
    auto second = workspace.addRunning(kPreferences, "/b/Morvala Preferences.app");
    test::LogCapture log;

    Tools::activateAppByBundleId(workspace, kPreferences);

    // Comparing the whole vector pins the option value and the number of calls: activating twice
    // would give {2, 2} and fail.
    EXPECT_EQ(first->activations, std::vector<unsigned>{2});
    EXPECT_EQ(second->activations, std::vector<unsigned>{2});
    EXPECT_TRUE(other->activations.empty());
    EXPECT_EQ(log.lines(), (Lines{"Force-activating app 'com.vostra.mvk.site'", "Force-activating app 'com.vostra.mvk.site'"}));
}

TEST(Tools, ActivatingAnApplicationThatDoesNotRunDoesNothing) {
    sim::SimWorkspace workspace;
    auto agent = workspace.addRunning(kAgent);
    test::LogCapture log;
    Tools::activateAppByBundleId(workspace, kPreferences);
    EXPECT_TRUE(agent->activations.empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(Tools, LaunchesAnInstalledApplicationAsynchronously) {
    sim::SimWorkspace workspace;
    workspace.install(kAgent, "/opt/Morvala Bluetooth Service.app");
    test::LogCapture log;
    EXPECT_TRUE(Tools::launchAppByBundleId(workspace, kAgent));
    ASSERT_EQ(workspace.launches().size(), 1u);
    EXPECT_EQ(workspace.launches()[0].target, kAgent);
    EXPECT_EQ(workspace.launches()[0].options, 0x10000u);
    EXPECT_EQ(log.lines(), Lines{"Launching app 'com.vostra.mvk.agent.site' from '/opt/Morvala Bluetooth Service.app'"});
}

TEST(Tools, ALaunchFailsWhenNothingIsInstalledOrThePlatformRefuses) {
    sim::SimWorkspace workspace;
    test::LogCapture log;
    EXPECT_FALSE(Tools::launchAppByBundleId(workspace, kAgent));
    // An identifier that is not installed must fail before the workspace is asked to launch
    // anything.
    EXPECT_TRUE(workspace.launches().empty());
    EXPECT_EQ(log.lines(), Lines{"Unable to find bundle with id: com.vostra.mvk.agent.site"});

    workspace.install(kAgent, "/opt/Agent.app");
    workspace.setLaunchesSucceed(false);
    // Drops the "Unable to find" line, so the comparison below sees the second attempt alone.
    log.clear();
    EXPECT_FALSE(Tools::launchAppByBundleId(workspace, kAgent));
    // The line is logged even though the launch is refused, so it records an attempt; success is
    // told by the return value.
    EXPECT_EQ(log.lines(), Lines{"Launching app 'com.vostra.mvk.agent.site' from '/opt/Agent.app'"});
}

}  // namespace
}  // namespace morvala
