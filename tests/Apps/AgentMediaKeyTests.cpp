// The media keys of the real agent's input window: they reach the device through morvala-host on
// the virtual transport and no other X client, and a key held when the connection ends is
// released on the host.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/Apps/AgentDesktop.h"

namespace morvala {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHostAddress = "02-4d-56-00-00-12";
constexpr const char* kPort = "Q5ZK2RW8XM.com.vostra.mvk.site.io";
// X key codes of the display's keymap (evdev: the kernel's code + 8).
constexpr const char* kVolumeUpKey = "123";    // XF86AudioRaiseVolume
constexpr const char* kVolumeDownKey = "122";  // XF86AudioLowerVolume

class AgentMediaKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.display().run("setxkbmap", {"us"}));
        desktop.writeConfigWithDevice(kHostAddress, "TV box", "tv");
        agent = desktop.startAgent();
        ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Morvala agent launched."));
        // The desktop's media-key daemon: it holds the volume keys whenever no one else does.
        spy = desktop.start(X_KEY_SPY, {kVolumeUpKey, kVolumeDownKey});
        ASSERT_EQ(spy->readLine(), "spy ready");
        ASSERT_TRUE(desktop.display().xdotool({"key", "XF86AudioRaiseVolume"}));
        ASSERT_EQ(spy->readLine(), std::string("spy press ") + kVolumeUpKey) << "the spy hears the keys before a connection";
        ASSERT_EQ(spy->readLine(), std::string("spy release ") + kVolumeUpKey);

        host = desktop.start(MORVALA_HOST, {"--wait", "--raw", "--address", kHostAddress, "--timeout", "20"});
        request("connect");
        ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Connection establishment complete successfully"));
        ASSERT_TRUE(desktop.display().waitForFocus("Morvala"));
        EXPECT_EQ(host->readLine(), "control 00") << "the answer to SET_PROTOCOL";
    }
    void request(const std::string& command) {
        auto sender = desktop.start(INTEROP_PEER, {"request", kPort, command, kHostAddress});
        EXPECT_TRUE(sender->waitFor("result 0"));
    }

    test::AgentDesktop desktop;
    std::unique_ptr<test::ChildProcess> agent, spy, host;
};

TEST_F(AgentMediaKeys, AMediaKeyPressedInTheInputWindowReachesTheDeviceAndNoOtherClient) {
    // The grab may follow the key status by a moment: the first press waits for the report.
    ASSERT_TRUE(desktop.display().xdotool({"key", "XF86AudioRaiseVolume"}));
    EXPECT_EQ(host->readLine(), "A1 02 E9 00 00 00");
    EXPECT_EQ(host->readLine(), "A1 02 00 00 00 00");
    ASSERT_TRUE(desktop.display().xdotool({"key", "XF86AudioMute", "XF86Back"}));
    EXPECT_EQ(host->readLine(), "A1 02 E2 00 00 00");
    EXPECT_EQ(host->readLine(), "A1 02 00 00 00 00");
    EXPECT_EQ(host->readLine(), "A1 02 24 02 00 00");
    EXPECT_EQ(host->readLine(), "A1 02 00 00 00 00");
    ASSERT_TRUE(desktop.display().xdotool({"key", "a"}));
    EXPECT_EQ(host->readLine(), "A1 01 00 00 04 00 00 00 00 00") << "the keys of the keyboard go on as before";
    EXPECT_EQ(host->readLine(), "A1 01 00 00 00 00 00 00 00 00");

    request("disconnect");
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Closing INT channel."));
    // Once the window let go of the keyboard the spy hears the keys again; it heard nothing before.
    const std::string pressed = std::string("spy press ") + kVolumeDownKey, released = std::string("spy release ") + kVolumeDownKey;
    bool again = false;
    for (int attempt = 0; attempt < 10 && !again; ++attempt) {
        ASSERT_TRUE(desktop.display().xdotool({"key", "XF86AudioLowerVolume"}));
        while (auto line = spy->readLine(1s)) {
            EXPECT_TRUE(*line == pressed || *line == released) << "the spy heard " << *line << " while the window held the keyboard";
            again = again || *line == pressed;
        }
    }
    EXPECT_TRUE(again) << "the window gave the keyboard back";
}

TEST_F(AgentMediaKeys, AMediaKeyHeldWhenTheConnectionEndsIsReleasedOnTheHost) {
    ASSERT_TRUE(desktop.display().xdotool({"keydown", "XF86AudioLowerVolume"}));
    EXPECT_EQ(host->readLine(), "A1 02 EA 00 00 00");
    request("disconnect");
    EXPECT_EQ(host->readLine(), "A1 02 00 00 00 00");
    ASSERT_TRUE(desktop.display().xdotool({"keyup", "XF86AudioLowerVolume"}));
    // morvala-host's own account once the link is down, on its standard error.
    EXPECT_EQ(host->waitForExit(10s), 0);
}

}  // namespace
}  // namespace morvala
