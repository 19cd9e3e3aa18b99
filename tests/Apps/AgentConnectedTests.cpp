// The real agent connected to morvala-host on the virtual transport: a layout change of the X
// server, and the tray menu while connected.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/Apps/AgentDesktop.h"

namespace morvala {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHostAddress = "02-4d-56-00-00-11";

// The agent connected to a waiting morvala-host, as the preferences program's request connects it.
class AgentConnected : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.display().run("setxkbmap", {"us"}));
        desktop.writeConfigWithDevice(kHostAddress, "Tablet", "tablet");
        agent = desktop.startAgent();
        ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Morvala agent launched."));
        host = desktop.start(MORVALA_HOST, {"--wait", "--raw", "--address", kHostAddress, "--timeout", "20"});
        auto sender = desktop.start(INTEROP_PEER, {"request", "Q5ZK2RW8XM.com.vostra.mvk.site.io", "connect", kHostAddress});
        EXPECT_TRUE(sender->waitFor("result 0"));
        ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Connection establishment complete successfully"));
    }

    test::AgentDesktop desktop;
    std::unique_ptr<test::ChildProcess> agent, host;
};

TEST_F(AgentConnected, ALayoutChangeOnTheDisplayPressesRightCommandSpaceOnTheDevice) {
    ASSERT_TRUE(desktop.display().run("setxkbmap", {"de"}));
    EXPECT_TRUE(test::AgentDesktop::linesUntil(*agent, "Sending layout update"));
    EXPECT_TRUE(host->waitFor("A1 01 80 00 2C 00 00 00 00 00", 10s));
    EXPECT_EQ(host->readLine(), "A1 01 00 00 00 00 00 00 00 00");
}

// Opening the tray menu leaves the input window the key window; the menu offers Disconnect.
TEST_F(AgentConnected, TheTrayMenuDisconnectsTheDevice) {
    ASSERT_TRUE(desktop.waitForTrayIcon());
    ASSERT_TRUE(desktop.openTrayMenu());
    // The header is the device's title and cannot be chosen; the first item is Disconnect.
    ASSERT_TRUE(desktop.display().xdotool({"key", "Down", "Return"}));
    auto log = test::AgentDesktop::linesUntil(*agent, "We are disconnected");
    ASSERT_TRUE(log);
    EXPECT_TRUE(std::find(log->begin(), log->end(), "Shutting down connection") != log->end()) << testing::PrintToString(*log);
    EXPECT_TRUE(std::find(log->begin(), log->end(), "Window resigned key status. Hiding window and shutting down in a second...") ==
                log->end())
        << "the menu must not take the keyboard from the input window";
}

}  // namespace
}  // namespace morvala
