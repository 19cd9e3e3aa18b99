// The real agent on a display and session bus of its own, with a system tray.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Apps/AgentDesktop.h"
#include "tests/Support/FakeNotificationServer.h"
#include "tests/Support/Wait.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr const char* kPhoneAddress = "00-1B-DC-0A-0B-0C";
constexpr const char* kLaunched = "Morvala agent launched.";
constexpr const char* kTerminated = "Morvala agent terminated";

std::string configXml(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries + "</dict>\n</plist>\n";
}
const std::string kOnePhone = "<key>Devices</key><array><dict><key>address</key><string>" + std::string(kPhoneAddress) +
                              "</string><key>title</key><string>My Phone</string><key>type</key><string>phone</string>"
                              "<key>hotkey</key><dict/></dict></array>\n";
// Asked already, so that no consent question holds start-up up.
const std::string kAskedWithOnePhone = configXml("<key>UseMetricoreAsked</key><true/>\n" + kOnePhone);

// Whether `expected` appears in `lines` in this order, other lines between them allowed.
bool inOrder(const Lines& lines, const Lines& expected) {
    auto next = expected.begin();
    for (const auto& line : lines) {
        if (next != expected.end() && line == *next) ++next;
    }
    return next == expected.end();
}

bool contains(const Lines& lines, const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

class AgentProgram : public ::testing::Test {
protected:
    AgentProgram() { desktop.writeConfig(kAskedWithOnePhone); }

    // Starts an agent and reads its log until start-up is over.
    std::unique_ptr<test::ChildProcess> launch(Lines* log = nullptr) {
        auto agent = desktop.startAgent();
        auto lines = test::AgentDesktop::linesUntil(*agent, kLaunched);
        EXPECT_TRUE(lines) << "the agent did not finish its start-up";
        if (lines && log) *log = *lines;
        return agent;
    }

    test::AgentDesktop desktop;
};

TEST_F(AgentProgram, StartsInOrderToItsTrayIconWhoseMenuOpens) {
    Lines log;
    auto agent = launch(&log);
    EXPECT_TRUE(inOrder(log, {"Launching Morvala agent...", "Starting HID device class simulation", kLaunched})) << testing::PrintToString(log);
    EXPECT_FALSE(contains(log, "Failed to setup interop server. Terminating..."));

    ASSERT_TRUE(desktop.waitForTrayIcon());
    ASSERT_TRUE(desktop.openTrayMenu());
    // Dark text on the menu's light background: the header and the items.
    EXPECT_GT(desktop.display().darkPixels(test::TestDisplay::kWidth - 200, 30, 190, 150), 100);
    EXPECT_TRUE(desktop.display().xdotool({"key", "Escape"}));
    EXPECT_FALSE(agent->waitForExit(200ms)) << "closing the menu must not end the agent";
}

// The second agent takes nothing of the first's (no icon, port, air or class of device): it
// says what a second agent says and ends half a second later.
TEST_F(AgentProgram, ASecondAgentEndsItselfHalfASecondAfterItsPortFails) {
    auto first = launch();
    auto second = desktop.startAgent();
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*second, "Failed to setup interop server. Terminating..."));
    const auto failed = std::chrono::steady_clock::now();
    auto rest = test::AgentDesktop::linesUntil(*second, kTerminated);
    ASSERT_TRUE(rest);
    EXPECT_EQ(second->waitForExit(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - failed, 500ms);
    EXPECT_EQ(*rest, Lines{kTerminated}) << "nothing started after the failure";
    EXPECT_FALSE(first->waitForExit(100ms)) << "the first agent keeps running";
}

TEST_F(AgentProgram, AConnectRequestFromAnotherProcessConnectsTheKnownDevice) {
    auto agent = launch();
    // The address as another program may spell it: letter case does not matter.
    auto sender = desktop.start(INTEROP_PEER, {"request", "Q5ZK2RW8XM.com.vostra.mvk.site.io", "connect", "00-1b-dc-0a-0b-0c"});
    EXPECT_TRUE(sender->waitFor("result 0"));
    EXPECT_TRUE(test::AgentDesktop::linesUntil(*agent, "Connecting to 'My Phone' ('" + std::string(kPhoneAddress) + "')"));

    auto unknown = desktop.start(INTEROP_PEER, {"request", "Q5ZK2RW8XM.com.vostra.mvk.site.io", "connect", "00-1b-dc-ff-ff-ff"});
    EXPECT_TRUE(unknown->waitFor("result 0"));
    EXPECT_TRUE(test::AgentDesktop::linesUntil(*agent, "Unable to find device with address '00-1b-dc-ff-ff-ff'"));
}

TEST_F(AgentProgram, TheQuitCommandAsksThePreferencesProgramToQuitAndEndsTheAgent) {
    auto preferences = desktop.start(MORVALA_PREFERENCES_STAND_IN, {});
    ASSERT_TRUE(preferences->waitFor("ready"));
    auto agent = launch();
    ASSERT_TRUE(desktop.waitForTrayIcon());
    ASSERT_TRUE(desktop.openTrayMenu());
    // The last item is the quit command.
    ASSERT_TRUE(desktop.display().xdotool({"key", "Up", "Return"}));

    auto log = test::AgentDesktop::linesUntil(*agent, kTerminated);
    ASSERT_TRUE(log);
    EXPECT_TRUE(inOrder(*log, {"Smart terminate called.", "Terminating Morvala app: " MORVALA_PREFERENCES_STAND_IN_BUNDLE, kTerminated}))
        << testing::PrintToString(*log);
    EXPECT_TRUE(preferences->waitFor("terminating"));
    EXPECT_EQ(agent->waitForExit(), 0);
}

// An alert runs a nested loop in which the main queue goes on: a request that comes while the
// consent question waits for its answer is carried out at once. The desktop shows notifications,
// so that a failed connection (there is no such phone on the air) is told in one, not in a second
// alert over the question.
TEST_F(AgentProgram, ARequestThatComesWhileAnAlertIsUpIsCarriedOutAtOnce) {
    test::FakeNotificationServer notifications(desktop.busAddress());
    desktop.writeConfig(configXml(kOnePhone));
    auto agent = desktop.startAgent();
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Starting HID device class simulation"));
    ASSERT_TRUE(desktop.waitForAlert());

    auto sender = desktop.start(INTEROP_PEER, {"request", "Q5ZK2RW8XM.com.vostra.mvk.site.io", "connect", kPhoneAddress});
    EXPECT_TRUE(sender->waitFor("result 0"));
    auto log = test::AgentDesktop::linesUntil(*agent, "Connecting to 'My Phone' ('" + std::string(kPhoneAddress) + "')");
    ASSERT_TRUE(log);
    EXPECT_FALSE(contains(*log, kLaunched)) << "start-up waits for the answer";
    EXPECT_TRUE(desktop.alertIsUp());

    // The connection's input window comes up over the question and goes again: the connection
    // fails, or the window loses the keyboard to the question. A key pressed before it went
    // may be its own. Then the default button counts usage, and start-up goes on.
    bool shown = false;
    ASSERT_TRUE(test::eventually([&] {
        const bool visible = !desktop.display().visibleWindows("Morvala").empty();
        shown = shown || visible;
        return shown && !visible;
    })) << "the input window " << (shown ? "did not go" : "did not come");
    ASSERT_TRUE(desktop.display().waitForFocus("Morvala Bluetooth Service"));
    ASSERT_TRUE(desktop.display().xdotool({"key", "Return"}));
    EXPECT_TRUE(test::AgentDesktop::linesUntil(*agent, kLaunched));
    EXPECT_FALSE(agent->waitForExit(100ms));
}

}  // namespace
}  // namespace morvala
