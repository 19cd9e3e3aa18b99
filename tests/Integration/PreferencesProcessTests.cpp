// Morvala Preferences as a person starts it: the real program from its bundle, with the real agent
// and kicker inside it, on the test display and a session bus of its own, with a store of its own.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "Common/Interop.h"
#include "Foundation/PropertyList.h"
#include "Platform/Linux/Files/ApplicationRegistry.h"
#include "Platform/Linux/Bus/DBusWorkspace.h"
#include "Platform/Linux/Bus/SessionBus.h"
#include "Platform/Linux/Sockets/SocketMessagePorts.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/ScopedVariable.h"
#include "tests/Support/SessionProcesses.h"

namespace morvala {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kAgentIdentifier = "com.vostra.mvk.agent.site";
// These paths point into the built bundle itself, not a copy. They serve both to start the program
// and to find leftover processes in TearDown.
const std::string kProgram = MORVALA_PREFERENCES_BUNDLE "/Contents/MacOS/Morvala Preferences";
const std::string kKicker = MORVALA_PREFERENCES_BUNDLE "/Contents/Library/LoginItems/Morvala Kicker.app/Contents/MacOS/Morvala Kicker";
const std::string kAgent = MORVALA_PREFERENCES_BUNDLE
    "/Contents/Library/LoginItems/Morvala Bluetooth Service.app/Contents/MacOS/Morvala Bluetooth Service";
constexpr const char* kDevice = "02-4d-56-00-00-42";

// Each test may write a store, then calls start() and follows the program through its output, the
// workspace on the private bus, the store file and real windows. Only the bus address is changed
// in the test's own environment; the configuration folder is handed to the child alone.
class PreferencesProcess : public testing::Test {
protected:
    test::TestSessionBus ownBus{true};
    test::TemporaryFolder home;
    const std::string configHome = home.path() + "/config";
    test::ScopedVariable busAddress{"DBUS_SESSION_BUS_ADDRESS", ownBus.address().c_str()};
    lnx::ThreadDispatch dispatch;
    lnx::SessionBus bus;
    lnx::DBusWorkspace workspace{bus, dispatch, lnx::ApplicationRegistry({})};
    const fs::path store = fs::path(configHome) / "Q5ZK2RW8XM.com.vostra.mvk.site/Library/Application Support/Morvala";
    std::unique_ptr<test::ChildProcess> preferences;

    void TearDown() override {
        // The preferences program goes first: while it runs, it starts an agent again that has
        // ended, which could undo the sweep below.
        preferences.reset();
        // The agent and the kicker are the preferences program's children, not the test's.
        test::endSessionProcesses({kProgram, kKicker, kAgent}, ownBus.address());
    }

    // Its standard error, line by line, on the child's output.
    void start() {
        // The shell merges standard error into the output that waitFor reads, then exec replaces
        // it with the program, so the child's process is the program and not a shell around it.
        // The argument after the command string becomes $0; the quotes keep the spaces in its path
        // together.
        preferences = std::make_unique<test::ChildProcess>(
            "/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" 2>&1", kProgram},
            std::map<std::string, std::string>{{"XDG_CONFIG_HOME", configHome}, {"DBUS_SESSION_BUS_ADDRESS", ownBus.address()}});
    }
    // Takes raw plist XML for the inside of the top dictionary and replaces the whole file. It
    // belongs before start(), so that the program finds the entries as it comes up. The temporary
    // stream closes at the end of the statement, leaving the file complete.
    void writeStore(const std::string& entries) {
        fs::create_directories(store);
        std::ofstream(store / "Config.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                                              << entries << "</dict></plist>";
    }
    // Reads the file afresh instead of asking a program, so a value shows only once it has been
    // written to disk. Tests therefore poll it with runUntil.
    Value stored(const std::string& key) {
        std::ifstream in(store / "Config.plist");
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return PropertyList::decode(bytes.str()).value[key];
    }
    // Checks the condition between 20 ms slices of the dispatch, giving up once the bound has
    // passed.
    bool runUntil(const std::function<bool()>& condition, std::chrono::seconds bound = std::chrono::seconds(15)) {
        const auto deadline = Clock::now() + bound;
        while (!condition()) {
            if (Clock::now() > deadline) return false;
            dispatch.runDue(milliseconds(20));
        }
        return true;
    }
    std::shared_ptr<RunningApplication> agent() {
        for (auto& application : workspace.runningApplications()) {
            if (application->bundleIdentifier() == kAgentIdentifier) return application;
        }
        return nullptr;
    }
    // The first visible window whose title matches, as xdotool names it; empty when none shows.
    static std::string window(const std::string& title) {
        // The title is a regular expression placed between single quotes for the shell, so it must
        // not contain one itself. With --sync xdotool waits for a match, and timeout limits that
        // to 15 seconds.
        const std::string command = "timeout 15 xdotool search --sync --onlyvisible --name '" + title + "' 2>/dev/null | head -n1";
        std::string id;
        if (FILE* out = ::popen(command.c_str(), "r")) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, out)) id = line;
            ::pclose(out);
        }
        while (!id.empty() && (id.back() == '\n')) id.pop_back();
        return id;
    }
};

TEST_F(PreferencesProcess, TheFirstRunOpensTheWizardOverTheDevicesTab) {
    start();
    ASSERT_TRUE(preferences->waitFor("Looks like we're launched for a first time. Displaing wizard..."));
    EXPECT_FALSE(window("^Morvala Setup").empty());
    EXPECT_FALSE(window("^Morvala Preferences$").empty());
    // Only the selected tab is waited for; the checks after it read the file once each.
    ASSERT_TRUE(runUntil([&] { return stored("SelectedTab") == Value(1); }));
    EXPECT_EQ(stored("WizardWasDisplayed"), Value(true));
    EXPECT_TRUE(stored("PasteHotkey").isDictionary()) << "from Defaults.plist";
    EXPECT_EQ(stored("altHotKeys").count(), 1u);
}

TEST_F(PreferencesProcess, AProgramStartedAgainBringsTheRunningOneForwardAndEnds) {
    // The wizard flag makes this an ordinary start instead of a first run.
    writeStore("<key>WizardWasDisplayed</key><true/><key>ShowDockIcon</key><true/>");
    start();
    ASSERT_TRUE(runUntil([&] { return agent() != nullptr; }));
    // start() assigns to preferences, which would destroy the first program's object; moving it
    // out keeps that program running for the second to find.
    auto first = std::move(preferences);
    start();
    EXPECT_TRUE(preferences->waitFor("Morvala Preferences runs already; bringing it forward"));
    EXPECT_FALSE(preferences->readLine(std::chrono::seconds(5))) << "and ends: its output closes";
    int running = 0;
    // Each comparison adds 0 or 1, so the sum is the number of listed applications with the
    // program's identifier.
    for (auto& application : workspace.runningApplications()) running += application->bundleIdentifier() == "com.vostra.mvk.site";
    EXPECT_EQ(running, 1);
    // Drops the second program's object and returns the first to the fixture, whose TearDown then
    // handles it.
    preferences = std::move(first);
}

TEST_F(PreferencesProcess, AnAgentThatIsQuitFromElsewhereIsStartedAgain) {
    writeStore("<key>WizardWasDisplayed</key><true/><key>ShowDockIcon</key><true/>");
    start();
    ASSERT_TRUE(runUntil([&] { return agent() != nullptr; })) << "the login item starts the agent";

    ASSERT_TRUE(agent()->terminate());
    // The old agent must be seen to leave first, or the next wait would be met at once by the one
    // that is still quitting.
    ASSERT_TRUE(runUntil([&] { return agent() == nullptr; }));
    const auto gone = Clock::now();
    ASSERT_TRUE(runUntil([&] { return agent() != nullptr; }));
    const auto back = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - gone);
    // The time is recorded and printed but has no limit of its own; only runUntil's 15 seconds
    // bound it. It counts from when the absence was noticed, so polling makes it approximate.
    RecordProperty("agent_restart_ms", static_cast<int>(back.count()));
    std::printf("The agent was back %lld ms after it ended\n", static_cast<long long>(back.count()));
}

TEST_F(PreferencesProcess, TheDevicesPanesConnectReachesTheAgent) {
    // Stores one device and selects tab 1, so that the window opens on a list whose first row is
    // this device.
    writeStore(std::string("<key>WizardWasDisplayed</key><true/><key>ShowDockIcon</key><true/><key>SelectedTab</key>"
                           "<integer>1</integer><key>Devices</key><array><dict><key>address</key><string>") +
               kDevice + "</string><key>title</key><string>Test phone</string><key>type</key><string>phone</string>"
                         "<key>hotkey</key><dict/></dict></array>");
    start();
    ASSERT_TRUE(runUntil([&] { return agent() != nullptr; }));
    ASSERT_TRUE(preferences->waitFor("Restoring tab selection: 1"));
    lnx::SocketMessagePorts ports(dispatch);
    // Being listed on the bus does not yet mean that the agent serves its port, and the click
    // below needs it to answer.
    ASSERT_TRUE(runUntil([&] { return ports.createRemote(kInteropPortName) != nullptr; })) << "the agent serves its port";
    const std::string id = window("^Morvala Preferences$");
    ASSERT_FALSE(id.empty());
    // A double click on the first device of the list connects it.
    const std::string click = "xdotool mousemove --window " + id + " 60 96 click --repeat 2 --delay 60 1";
    // A zero status only says that xdotool ran. The position is relative to the window, so a
    // change in the pane's layout can make the click miss, which shows as a missing log line in
    // the next step.
    ASSERT_EQ(std::system(click.c_str()), 0);
    // This line shows that the preferences program sent the request; the stored device afterwards
    // shows that the agent acted on it.
    ASSERT_TRUE(preferences->waitFor(std::string("Asking Agent to connect to '") + kDevice + "'"));
    EXPECT_TRUE(runUntil([&] { return stored("LastConnectedDevice") == Value(kDevice); }))
        << "the agent connects the device and stores it as the last one";
}

}  // namespace
}  // namespace morvala
