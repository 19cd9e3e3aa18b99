// The real agent's threads while it connects and types: the input window showing and a text
// typed into it start none.
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/Apps/AgentDesktop.h"

namespace morvala {
namespace {

using namespace std::chrono_literals;

// The config's device, the waiting host and the connect request all use this address, so the agent
// knows the device it is told to connect to.
constexpr const char* kHostAddress = "02-4d-56-00-00-13";

// The process's threads: name by thread id.
std::map<std::string, std::string> threadsOf(pid_t pid) {
    std::map<std::string, std::string> threads;
    std::error_code error;
    // With the error code, a process that is already gone gives an empty map here instead of an
    // exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread that ends between the listing and this read keeps its id in the map with an
        // empty name.
        std::getline(comm, name);
        threads[task.path().filename().string()] = name;
    }
    return threads;
}

// The threads of `after` that `before` did not have, as "name (id)".
std::string started(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    std::string names;
    for (const auto& [id, name] : after) {
        // Only ids are compared, so a renamed or ended thread is not reported: {7: a} before and
        // {7: b, 9: c} after give "c (9)".
        if (!before.count(id)) names += (names.empty() ? "" : ", ") + name + " (" + id + ")";
    }
    return names;
}

std::string listed(const std::map<std::string, std::string>& threads) { return started({}, threads); }

TEST(AgentThreads, ConnectingAndTypingATextStartNoThread) {
    test::AgentDesktop desktop;
    ASSERT_TRUE(desktop.display().run("setxkbmap", {"us"}));
    desktop.writeConfigWithDevice(kHostAddress, "Tablet", "tablet");
    auto agent = desktop.startAgent();
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Morvala agent launched."));
    // Taken after the launch line, so that threads of the start-up belong to the baseline.
    const auto idle = threadsOf(agent->pid());

    auto host = desktop.start(MORVALA_HOST, {"--wait", "--address", kHostAddress, "--timeout", "30"});
    auto sender = desktop.start(INTEROP_PEER, {"request", "Q5ZK2RW8XM.com.vostra.mvk.site.io", "connect", kHostAddress});
    EXPECT_TRUE(sender->waitFor("result 0"));
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Connection establishment complete successfully"));
    // xdotool types into whichever window has the focus, so the input window must have it before
    // the keys are sent.
    ASSERT_TRUE(desktop.display().waitForFocus("Morvala"));
    const auto shown = threadsOf(agent->pid());
    EXPECT_EQ(started(idle, shown), "") << "idle: " << listed(idle);

    ASSERT_TRUE(desktop.display().xdotool({"type", "--delay", "20", "Typed without a new thread."}));
    ASSERT_TRUE(desktop.display().xdotool({"key", "Return"}));
    // Once the host has read the text, the whole typing path has run, and a thread started on the
    // way can show in the next snapshot.
    ASSERT_TRUE(host->waitFor("Typed without a new thread.", 20s));
    const auto typed = threadsOf(agent->pid());
    EXPECT_EQ(started(shown, typed), "") << "before typing: " << listed(shown);
}

}  // namespace
}  // namespace morvala
