// The three real programs together in one desktop session, started and ended as a desktop and a
// user do: several at once, a restart, a signal.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>

#include <gtest/gtest.h>

#include "Foundation/PropertyList.h"
#include "tests/Apps/ProgramsDesktop.h"

namespace morvala {
namespace {

using namespace std::chrono_literals;
using Children = std::vector<std::unique_ptr<test::ChildProcess>>;

std::string configXml(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries + "</dict>\n</plist>\n";
}
// A user who has been through the first start and answered the usage question.
const std::string kSettled = "<key>UseMetricoreAsked</key><true/><key>WizardWasDisplayed</key><true/>"
                             "<key>ShowDockIcon</key><true/><key>BluetoothTransport</key><string>virtual</string>\n";

class ProgramsTogether : public testing::Test {
protected:
    test::ProgramsDesktop programs;
    test::AgentDesktop& desktop = programs.desktop();

    Value stored(const std::string& key) const {
        std::ifstream in(desktop.configPath());
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return PropertyList::decode(bytes.str()).value[key];
    }
    // Exactly one agent process runs in the session, and it owns the agent's name.
    bool oneAgentOwnsTheName() {
        const auto agents = desktop.processesOf(test::AgentDesktop::kAgentExecutable);
        return agents.size() == 1 && programs.agentOwner() == agents.front();
    }
};

TEST_F(ProgramsTogether, TenAgentsAndThreePreferencesProgramsStartedAtOnceLeaveOneAgentThatStays) {
    desktop.writeConfig(configXml(kSettled));
    Children preferences, agents;
    for (int i = 0; i < 3; ++i) preferences.push_back(desktop.startPreferences());
    for (int i = 0; i < 10; ++i) agents.push_back(desktop.startAgent());

    ASSERT_TRUE(programs.runUntil(
        [&] { return oneAgentOwnsTheName() && desktop.processesOf(test::AgentDesktop::kPreferencesExecutable).size() == 1; }, 60s))
        << "agents: " << desktop.processesOf(test::AgentDesktop::kAgentExecutable).size();
    const auto agent = programs.agentOwner();
    const int changesBefore = programs.agentOwnerChanges();

    // The others took nothing on their way out: no port, no air, no class of device, no icon.
    const std::vector<std::string> secondAgent{"Launching Morvala agent...", "Failed to setup interop server. Terminating...",
                                               "Morvala agent terminated"};
    int ended = 0;
    for (auto& other : agents) {
        if (other->pid() == *agent) continue;
        ASSERT_EQ(other->waitForExit(), 0);
        std::vector<std::string> log;
        while (auto line = other->readLine(1s)) log.push_back(*line);
        EXPECT_EQ(log, secondAgent);
        ++ended;
    }
    EXPECT_GE(ended, 9);

    // Nothing may change for a while: a loop would end the agent and start another.
    EXPECT_FALSE(programs.runUntil([&] { return programs.agentOwnerChanges() != changesBefore; }, 20s))
        << "the agent changed " << programs.agentOwnerChanges() - changesBefore << " times";
    EXPECT_EQ(programs.agentOwner(), agent);
    EXPECT_EQ(desktop.processesOf(test::AgentDesktop::kAgentExecutable), std::vector<pid_t>{*agent});
}

// The usage question is the user's: the agent's own ending (here another program's quit request)
// closes it, and nobody has answered.
TEST_F(ProgramsTogether, AUsageQuestionClosedByTheAgentsEndingIsNoAnswer) {
    desktop.writeConfig(configXml("<key>BluetoothTransport</key><string>virtual</string>\n"));
    auto agent = desktop.startAgent();
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Starting HID device class simulation"));
    ASSERT_TRUE(desktop.waitForAlert());

    ASSERT_TRUE(programs.runUntil([&] { return programs.agentOwner().has_value(); }));
    ASSERT_TRUE(programs.terminateAgent());
    auto rest = test::AgentDesktop::linesUntil(*agent, "Morvala agent terminated");
    ASSERT_TRUE(rest);
    EXPECT_EQ(agent->waitForExit(), 0);
    EXPECT_EQ(std::count(rest->begin(), rest->end(), "Morvala agent launched."), 0) << "start-up ends with the question";
    EXPECT_TRUE(stored("UseMetricore").isNil());
    EXPECT_TRUE(stored("UseMetricoreAsked").isNil());
}

struct SignalCase {
    const char* name;
    int number;
};

class ProgramsSignalled : public ProgramsTogether, public testing::WithParamInterface<SignalCase> {};

// A signal ends the agent as its quit does: the host gets every key up and its channels close,
// and the agent logs its end.
TEST_P(ProgramsSignalled, TheAgentEndsAsItsQuitDoesWithTheHostsKeysReleased) {
    constexpr const char* kHostAddress = "02-4d-56-00-00-12";
    desktop.writeConfig(configXml(kSettled + "<key>Devices</key><array><dict><key>address</key><string>" + kHostAddress +
                                  "</string><key>title</key><string>Tablet</string><key>type</key><string>tablet</string>"
                                  "<key>hotkey</key><dict/></dict></array>\n"));
    ASSERT_TRUE(desktop.display().run("setxkbmap", {"us"}));
    auto agent = desktop.startAgent();
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Morvala agent launched."));
    auto host = desktop.start("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&1", MORVALA_HOST, "--wait", "--raw", "--address", kHostAddress,
                                          "--timeout", "30"});
    auto sender = desktop.start(INTEROP_PEER, {"request", "Q5ZK2RW8XM.com.vostra.mvk.site.io", "connect", kHostAddress});
    ASSERT_TRUE(sender->waitFor("result 0"));
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Connection establishment complete successfully"));
    ASSERT_TRUE(desktop.display().waitForFocus("Morvala"));
    ASSERT_TRUE(desktop.display().xdotool({"keydown", "b"}));
    ASSERT_TRUE(host->waitFor("A1 01 00 00 05 00 00 00 00 00"));

    ::kill(agent->pid(), GetParam().number);
    EXPECT_TRUE(host->waitFor("A1 01 00 00 00 00 00 00 00 00")) << "every key up";
    EXPECT_TRUE(host->waitFor("Keys held at the end: none")) << "the channels closed";
    EXPECT_TRUE(test::AgentDesktop::linesUntil(*agent, "Morvala agent terminated"));
    EXPECT_EQ(agent->waitForExit(), 0);
    desktop.display().xdotool({"keyup", "b"});
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramsSignalled, testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ProgramsTogether, ThePreferencesProgramEndsNormallyOnSIGTERMAndItsAgentWithIt) {
    desktop.writeConfig(configXml(kSettled));
    auto preferences = desktop.startPreferences();
    // The agent's lines come on the output of the program that started it.
    ASSERT_TRUE(preferences->waitFor("Morvala agent launched.", 20s));
    ::kill(preferences->pid(), SIGTERM);
    EXPECT_EQ(preferences->waitForExit(), 0);
    EXPECT_TRUE(programs.runUntil([&] { return programs.ourProcesses().empty(); }, 10s)) << "the agent it started ends with it";
}

// OpenAtLogin NO is the user's choice: restarting the agent does not write the autostart entry.
TEST_F(ProgramsTogether, AnAgentRestartLeavesOpenAtLoginOff) {
    desktop.writeConfig(configXml(kSettled + "<key>OpenAtLogin</key><false/>\n"));
    auto preferences = desktop.startPreferences();
    ASSERT_TRUE(programs.runUntil([&] { return oneAgentOwnsTheName(); }));
    const pid_t first = *programs.agentOwner();
    ASSERT_FALSE(std::filesystem::exists(desktop.autostartPath()));

    ::kill(first, SIGKILL);
    ASSERT_TRUE(programs.runUntil([&] { return oneAgentOwnsTheName() && programs.agentOwner() != first; }));
    EXPECT_FALSE(std::filesystem::exists(desktop.autostartPath()));
    EXPECT_EQ(stored("OpenAtLogin"), Value(false));
}

// An agent that cannot publish its services (BlueZ asked for, no system bus) ends; the
// preferences program says so once, in its own window, and starts no agent to fail again.
TEST_F(ProgramsTogether, AnAgentThatFailsAtItsStartIsShownOnceAndNotStartedAgain) {
    desktop.writeConfig(configXml("<key>UseMetricoreAsked</key><true/><key>WizardWasDisplayed</key><true/><key>ShowDockIcon</key>"
                                  "<true/><key>BluetoothTransport</key><string>bluez</string>\n"));
    auto preferences = desktop.startPreferences({{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket"}});
    ASSERT_TRUE(preferences->waitFor("Morvala agent could not start: Failed to register HID Service", 30s));
    EXPECT_EQ(stored("AgentStartFailure"), Value("Failed to register HID Service"));
    ASSERT_TRUE(programs.runUntil([&] { return desktop.display().visibleWindows("Morvala Preferences").size() == 2; }))
        << "the window and the error over it";
    ASSERT_TRUE(programs.runUntil([&] { return programs.ourProcesses().size() == 1; })) << "the agent has ended";

    // A loop would start the next agent within about a second of the last one's end.
    int launches = 0;
    while (auto line = preferences->readLine(3s)) launches += *line == "Launching Morvala agent...";
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(desktop.processesOf(test::AgentDesktop::kAgentExecutable).size(), 0u);
}

// A second start from the desktop's menu brings the running program forward with its window,
// also after the window was closed.
TEST_F(ProgramsTogether, ReopeningThePreferencesProgramShowsItsWindowAgain) {
    desktop.writeConfig(configXml(kSettled));
    auto preferences = desktop.startPreferences();
    const auto windows = [&] { return desktop.display().visibleWindows("Morvala Preferences"); };
    ASSERT_TRUE(programs.runUntil([&] { return windows().size() == 1; }));
    desktop.display().closeWindow(windows().front());
    ASSERT_TRUE(programs.runUntil([&] { return windows().empty(); }));

    auto again = desktop.startPreferences();
    EXPECT_TRUE(again->waitFor("Morvala Preferences runs already; bringing it forward"));
    EXPECT_EQ(again->waitForExit(), 0);
    EXPECT_TRUE(programs.runUntil([&] { return windows().size() == 1; })) << "the main window shows again";
}

}  // namespace
}  // namespace morvala
