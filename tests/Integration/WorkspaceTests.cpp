#include <signal.h>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "Common/Tools.h"
#include "Platform/Linux/Files/ApplicationRegistry.h"
#include "Platform/Linux/Bus/DBusWorkspace.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/KeyRecorder.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/ScopedVariable.h"

namespace morvala {
namespace {

const std::string kPeer = "com.vostra.mvk.test.peer";

// The workspace of a desktop session with its own bus: the peers own fixed names, so tests
// running side by side must not share one.
class DesktopWorkspace : public testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse: the bus and the folder must
    // exist before their paths go into the environment, and the environment must be set before the
    // connection and the workspace are made.
    test::TestSessionBus ownBus{true};
    test::TemporaryFolder home;
    test::ScopedVariable busAddress{"DBUS_SESSION_BUS_ADDRESS", ownBus.address().c_str()};
    test::ScopedVariable homeVariable{"HOME", home.path().c_str()};
    test::ScopedVariable configVariable{"XDG_CONFIG_HOME", nullptr};
    lnx::ThreadDispatch dispatch;
    lnx::SessionBus bus;
    lnx::DBusWorkspace workspace{bus, dispatch, lnx::ApplicationRegistry({MORVALA_TEST_APPLICATIONS})};

    // Runs the main queue until the condition holds; false when it does not within seconds.
    bool runUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the first turn, so one that already holds costs no wait.
        // The deadline is looked at between turns, so the last turn may run a little past ten
        // seconds.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            dispatch.runDue(milliseconds(20));
        }
        return true;
    }
    bool peerRuns() { return Tools::findRunningAppByBundleId(workspace, kPeer); }
    // Null when the peer is not listed. The tests call through the result, so they wait for
    // peerRuns() first.
    std::shared_ptr<RunningApplication> peer() {
        for (auto& application : workspace.runningApplications()) {
            if (application->bundleIdentifier() == kPeer) return application;
        }
        return nullptr;
    }
};

TEST_F(DesktopWorkspace, ARunningProgramIsListedActivatedAndAskedToQuit) {
    test::KeyRecorder changes;
    workspace.addObserver(changes, morvala::Workspace::kRunningApplications, ObservingOptionNew);
    EXPECT_FALSE(peerRuns());

    test::ChildProcess program(MORVALA_PEER, {});
    ASSERT_TRUE(program.waitFor("ready"));
    ASSERT_TRUE(runUntil([&] { return peerRuns(); }));
    EXPECT_FALSE(changes.calls.empty());
    EXPECT_EQ(peer()->bundleURL(), MORVALA_PEER_BUNDLE);
    // Identifiers are compared with case: the same name with PEER in capitals finds nothing.
    EXPECT_FALSE(Tools::findRunningAppByBundleId(workspace, "com.vostra.mvk.test.PEER"));

    test::LogCapture log;
    Tools::activateAppByBundleId(workspace, kPeer);
    EXPECT_TRUE(program.waitFor("activated 2"));
    EXPECT_TRUE(log.contains("Force-activating app 'com.vostra.mvk.test.peer'"));

    EXPECT_TRUE(peer()->terminate());
    EXPECT_TRUE(program.waitFor("terminating"));
    // Quitting takes time: terminate() answers for the request, and the entry goes after the queue
    // has run on.
    EXPECT_TRUE(runUntil([&] { return !peerRuns(); }));
}

// A program that starts and ends before the workspace has read the bus once (a crash at start)
// is in no list, but whoever waits for it to end (to start it again) is told.
TEST_F(DesktopWorkspace, AProgramThatEndedBeforeItWasSeenIsStillToldAsAChange) {
    test::KeyRecorder changes;
    workspace.addObserver(changes, morvala::Workspace::kRunningApplications, ObservingOptionNew);
    {
        test::ChildProcess program(MORVALA_PEER, {});
        ASSERT_TRUE(program.waitFor("ready"));
        ::kill(program.pid(), SIGKILL);
        ASSERT_TRUE(program.waitForExit());
    }
    // The bus's two changes of the name are queued; only now does the workspace read the bus.
    EXPECT_TRUE(runUntil([&] { return !changes.calls.empty(); })) << "the end of an unseen program went untold";
    EXPECT_FALSE(peerRuns());
}

TEST_F(DesktopWorkspace, LaunchesAnInstalledBundleByItsIdentifier) {
    test::LogCapture log;
    EXPECT_EQ(workspace.absolutePathForAppBundleWithIdentifier(kPeer), MORVALA_PEER_BUNDLE);
    EXPECT_TRUE(Tools::launchAppByBundleId(workspace, kPeer));
    EXPECT_TRUE(log.contains("Launching app 'com.vostra.mvk.test.peer' from '" MORVALA_PEER_BUNDLE "'"));
    ASSERT_TRUE(runUntil([&] { return peerRuns(); }));
    peer()->terminate();
    EXPECT_TRUE(runUntil([&] { return !peerRuns(); }));
}

TEST_F(DesktopWorkspace, AnUnknownIdentifierIsNotLaunched) {
    test::LogCapture log;
    EXPECT_FALSE(Tools::launchAppByBundleId(workspace, "com.vostra.mvk.missing"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Unable to find bundle with id: com.vostra.mvk.missing"});
}

TEST_F(DesktopWorkspace, OnlyTheOwnerOfItsOwnBundleIdentifierIsARunningApplication) {
    bus.connection().requestName(kPeer);  // this test program lies in no bundle
    test::ChildProcess program(MORVALA_PEER, {});
    ASSERT_TRUE(program.waitFor("ready"));
    // Now both programs own a name that is not their own bundle's: this test holds the peer's, and
    // the peer takes another.
    program.send("own com.vostra.mvk.other");
    ASSERT_TRUE(program.waitFor("owning com.vostra.mvk.other"));
    // There is no event to wait for when nothing should appear, so the queue gets a fixed time in
    // which a wrong entry could show up.
    dispatch.runDue(milliseconds(100));
    EXPECT_TRUE(workspace.runningApplications().empty());
    // The name must be free before the peer asks for it.
    bus.connection().releaseName(kPeer);
    program.send("own " + kPeer);
    ASSERT_TRUE(program.waitFor("owning " + kPeer));

    ASSERT_TRUE(runUntil([&] { return peerRuns(); }));
    // Further turns give a second entry for the peer time to appear before the count is checked.
    dispatch.runDue(milliseconds(100));
    ASSERT_EQ(workspace.runningApplications().size(), 1u);
    EXPECT_EQ(workspace.runningApplications()[0]->bundleIdentifier(), kPeer);
}

}  // namespace
}  // namespace morvala
