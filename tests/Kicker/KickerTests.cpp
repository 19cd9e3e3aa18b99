/*
 * Checks Kicker::run against a simulated workspace: it looks for the agent among the running
 * programs by the folder name of the bundle, and launches the copy beside its own bundle when
 * there is none. The tests read the outcome from the captured log and the recorded launches, since
 * the returned status is 0 in every case here, a failed launch included.
 */
#include "Kicker/Kicker.h"

#include <gtest/gtest.h>

#include "Platform/Sim/SimWorkspace.h"
#include "tests/Support/LogCapture.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;

const std::string kLoginItems = "/opt/Morvala Preferences.app/Contents/Library/LoginItems";
// The two bundles are siblings, so the agent's path follows from the Kicker's: drop the last
// folder and add the agent's name.
const std::string kKicker = kLoginItems + "/Morvala Kicker.app";
const std::string kAgent = kLoginItems + "/Morvala Bluetooth Service.app";

struct Running {
    // Becomes part of the test's name, where gtest takes letters, digits and underscores.
    const char* name;
    std::string identifier;
    std::string location;
};

class KickerWithAgentRunning : public testing::TestWithParam<Running> {};

TEST_P(KickerWithAgentRunning, LogsTheRunningAgentAndLaunchesNothing) {
    sim::SimWorkspace workspace;
    // An unrelated program runs too, so that finding something running is not enough.
    workspace.addRunning("org.example.editor", "/usr/lib/editor/Editor.app");
    workspace.addRunning(GetParam().identifier, GetParam().location);
    test::LogCapture log;

    EXPECT_EQ(Kicker::run(workspace, kKicker), 0);

    // The location is logged as it was given: the TrailingSlash case keeps its slash in the log
    // though the match ignores it.
    EXPECT_EQ(log.lines(), Lines{"Morvala Agent is allready working: " + GetParam().location});
    EXPECT_TRUE(workspace.launches().empty());
}

// The folder name alone decides, wherever the bundle lies and whatever its identifier.
INSTANTIATE_TEST_SUITE_P(Cases, KickerWithAgentRunning,
                         testing::Values(Running{"NextToTheKicker", "com.vostra.mvk.agent.site", kAgent},
                                         Running{"Elsewhere", "com.vostra.mvk.agent.site", "/home/u/Downloads/Morvala Bluetooth Service.app"},
                                         Running{"OtherIdentifier", "org.example.other", "/tmp/Morvala Bluetooth Service.app"},
                                         Running{"TrailingSlash", "com.vostra.mvk.agent.site", "/tmp/Morvala Bluetooth Service.app/"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Kicker, LaunchesTheAgentNextToItsOwnBundleWithoutAddingItToRecents) {
    sim::SimWorkspace workspace;
    // Neither the agent's identifier nor a near name counts.
    workspace.addRunning("com.vostra.mvk.agent.site", "/opt/Morvala Agent.app");
    // Case counts, and so does the place of the name: in the next entry it is a parent folder,
    // while the bundle itself is Helper.app.
    workspace.addRunning("org.example.x", "/opt/morvala bluetooth service.app");
    workspace.addRunning("org.example.y", "/opt/Morvala Bluetooth Service.app/Contents/Helper.app");
    test::LogCapture log;

    EXPECT_EQ(Kicker::run(workspace, kKicker), 0);

    EXPECT_EQ(log.lines(), Lines{"Launching " + kAgent});
    ASSERT_EQ(workspace.launches().size(), 1u);
    EXPECT_EQ(workspace.launches()[0].target, kAgent);
    EXPECT_EQ(workspace.launches()[0].options, 256u);
}

TEST(Kicker, AFailedLaunchIsLoggedAndStillEndsWithStatusZero) {
    sim::SimWorkspace workspace;
    workspace.setLaunchesSucceed(false);
    test::LogCapture log;

    // A slash after the Kicker's own path must not shift the parent folder: the agent is still
    // sought in LoginItems.
    EXPECT_EQ(Kicker::run(workspace, kKicker + "/"), 0);

    EXPECT_EQ(log.lines(), (Lines{"Launching " + kAgent, std::string("Failed to launch Agent: ") + sim::SimWorkspace::kLaunchError}));
    EXPECT_EQ(workspace.launches().size(), 1u) << "no retry";
}

}  // namespace
}  // namespace morvala
