// The real agent on the virtual transport, with morvala-host as the remote host: what the agent
// publishes, answers and types is what the host reads.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Apps/AgentDesktop.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr const char* kHostAddress = "02-4d-56-00-00-10";
constexpr const char* kReleased = "A1 01 00 00 00 00 00 00 00 00";

std::string configXml(const std::string& devices) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>UseMetricoreAsked</key><true/>\n<key>Devices</key><array>" +
           devices + "</array>\n</dict>\n</plist>\n";
}
const std::string kKnowsTheHost = configXml(std::string("<dict><key>address</key><string>") + kHostAddress +
                                            "</string><key>title</key><string>Office PC</string><key>type</key>"
                                            "<string>computer</string><key>hotkey</key><dict/></dict>");

bool startsWith(const Lines& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class AgentVirtualLink : public ::testing::Test {
protected:
    std::unique_ptr<test::ChildProcess> launch() {
        auto agent = desktop.startAgent();
        auto lines = test::AgentDesktop::linesUntil(*agent, "Morvala agent launched.");
        EXPECT_TRUE(lines) << "the agent did not finish its start-up";
        if (lines) {
            EXPECT_TRUE(startsWith(*lines, "Bluetooth: the virtual transport, at 02-4d-56-00-00-01 as '")) << testing::PrintToString(*lines);
        }
        return agent;
    }
    test::AgentDesktop desktop;
};

// The user connects from the agent (here through the preferences program's request); the host
// waits for it, as a host does once paired.
TEST_F(AgentVirtualLink, TheAgentConnectsToAWaitingHostThatGetsItsAnswersAndTheKeysTypedInTheInputWindow) {
    desktop.writeConfig(kKnowsTheHost);
    auto agent = launch();
    auto host = desktop.start(MORVALA_HOST, {"--wait", "--raw", "--address", kHostAddress, "--send", "71", "--send", "41 01", "--timeout", "20"});
    auto sender = desktop.start(INTEROP_PEER, {"request", "Q5ZK2RW8XM.com.vostra.mvk.site.io", "connect", kHostAddress});
    EXPECT_TRUE(sender->waitFor("result 0"));
    EXPECT_EQ(host->readLine(15s), "control 00");
    EXPECT_EQ(host->readLine(), std::string("control ") + kReleased);
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Connection establishment complete successfully"));
    // The desktop hands the input window the keyboard a moment after it shows.
    ASSERT_TRUE(desktop.display().waitForFocus("Morvala"));

    ASSERT_TRUE(desktop.display().xdotool({"key", "b"}));
    EXPECT_EQ(host->readLine(), "A1 01 00 00 05 00 00 00 00 00");
    EXPECT_EQ(host->readLine(), kReleased);

    ASSERT_TRUE(desktop.display().xdotool({"key", "shift+a"}));
    Lines shifted;
    while (auto line = host->readLine(2s)) {
        shifted.push_back(*line);
        if (*line == kReleased) break;
    }
    EXPECT_TRUE(std::find(shifted.begin(), shifted.end(), "A1 01 02 00 04 00 00 00 00 00") != shifted.end()) << testing::PrintToString(shifted);
    ASSERT_FALSE(shifted.empty());
    EXPECT_EQ(shifted.back(), kReleased);
}

}  // namespace
}  // namespace morvala
