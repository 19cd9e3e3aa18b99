// The real agent connected to morvala-host on the virtual transport: switching the X server's
// keyboard layout presses the layout-switch combination on the device.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/Apps/AgentDesktop.h"

namespace morvala {
namespace {

using namespace std::chrono_literals;

// The stored device, the host and the connect request must all use this one address, or the agent
// would not find the device.
constexpr const char* kHostAddress = "02-4d-56-00-00-11";

TEST(AgentLayoutSwitch, ALayoutChangeOnTheDisplayPressesRightCommandSpaceOnTheConnectedDevice) {
    test::AgentDesktop desktop;
    // Start from a known layout, so that the later switch to "de" is a real change.
    ASSERT_TRUE(desktop.display().run("setxkbmap", {"us"}));
    desktop.writeConfig(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                    "<key>UseMetricoreAsked</key><true/>\n<key>Devices</key><array><dict><key>address</key><string>") +
                        kHostAddress +
                        "</string><key>title</key><string>Tablet</string><key>type</key><string>tablet</string>"
                        "<key>hotkey</key><dict/></dict></array>\n</dict>\n</plist>\n");
    auto agent = desktop.startAgent();
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Morvala agent launched."));
    // The host is started before the connect request, so that there is something for the agent to
    // connect to.
    auto host = desktop.start(MORVALA_HOST, {"--wait", "--raw", "--address", kHostAddress, "--timeout", "20"});
    auto sender = desktop.start(INTEROP_PEER, {"request", "Q5ZK2RW8XM.com.vostra.mvk.site.io", "connect", kHostAddress});
    EXPECT_TRUE(sender->waitFor("result 0"));
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Connection establishment complete successfully"));

    ASSERT_TRUE(desktop.display().run("setxkbmap", {"de"}));
    EXPECT_TRUE(test::AgentDesktop::linesUntil(*agent, "Sending layout update"));
    // In the report, 80 is the modifier bit of the right Command (GUI) key and 2C is the usage
    // code of Space.
    EXPECT_TRUE(host->waitFor("A1 01 80 00 2C 00 00 00 00 00", 10s));
    // readLine() takes the very next line, so the release has to follow the press with no other
    // report between them.
    EXPECT_EQ(host->readLine(), "A1 01 00 00 00 00 00 00 00 00");
}

}  // namespace
}  // namespace morvala
