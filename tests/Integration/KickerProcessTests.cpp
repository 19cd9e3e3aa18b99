// The kicker as the login-item service starts it: a real process on a session bus of its own.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Tools.h"
#include "Platform/Linux/Files/ApplicationRegistry.h"
#include "Platform/Linux/Bus/DBusWorkspace.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Linux/Desktop/XdgAutostartLoginItems.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/ScopedVariable.h"
#include "tests/Support/SessionProcesses.h"

// The tests start a copy of the kicker's bundle as a separate process and judge it by exit status,
// by the lines on its standard error and by the applications the workspace lists on a private
// session bus. The fixture first redirects the bus address and home folder through environment
// variables, which the spawned programs inherit by way of environ. Whether a fake agent bundle was
// copied next to the kicker beforehand decides if its launch can succeed. Since a launched agent
// outlives the kicker, the tests wait for it on the bus and the fixture ends any that remains.
extern char** environ;

namespace morvala {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kAgentIdentifier = "com.vostra.mvk.agent.site";

struct Ended {
    // Stays -1 when the program dies by a signal or is killed at the deadline, so comparing with 0
    // catches those endings too.
    int status = -1;
    Lines log;  // standard error, line by line
};

// Runs the program to its end, collecting its standard error.
Ended runToEnd(const std::string& program) {
    int err[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 makes on
    // descriptor 2 does not carry the flag and is the only one it gets.
    if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    if (failed) throw std::runtime_error("cannot start " + program);

    // Until the kicker ends, not until the pipe closes: what it launched inherits its standard error.
    std::string text;
    Ended ended;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The exit is checked before the pipe is drained. On the pass that sees the exit, poll gets a
    // zero timeout and still picks up what the kicker wrote just before it ended; on earlier
    // passes the 20 ms timeout also paces the loop.
    for (bool exited = false; !exited;) {
        int status = 0;
        exited = ::waitpid(pid, &status, WNOHANG) == pid;
        if (exited && WIFEXITED(status)) ended.status = WEXITSTATUS(status);
        pollfd p{err[0], POLLIN, 0};
        while (::poll(&p, 1, exited ? 0 : 20) > 0) {
            char chunk[4096];
            const ssize_t n = ::read(err[0], chunk, sizeof chunk);
            if (n <= 0) break;
            text.append(chunk, static_cast<std::size_t>(n));
        }
        if (!exited && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
    }
    ::close(err[0]);
    // Text after the last line break counts as a line, and no output at all gives an empty log.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) ended.log.push_back(line);
    return ended;
}

// A login-items folder of its own holding a copy of the kicker's bundle, on a bus of its own.
class KickerProcess : public testing::Test {
protected:
    // Declaration order matters: ownBus and home supply the values of the variables, and these are
    // in place before bus is constructed and restored only after it is destroyed.
    test::TestSessionBus ownBus{true};
    test::TemporaryFolder home;
    test::ScopedVariable busAddress{"DBUS_SESSION_BUS_ADDRESS", ownBus.address().c_str()};
    test::ScopedVariable homeVariable{"HOME", home.path().c_str()};
    // The login-item test expects the autostart entry under .config in home, the XDG default that
    // applies while XDG_CONFIG_HOME is not set.
    test::ScopedVariable configVariable{"XDG_CONFIG_HOME", nullptr};
    lnx::ThreadDispatch dispatch;
    lnx::SessionBus bus;
    lnx::DBusWorkspace workspace{bus, dispatch, lnx::ApplicationRegistry({})};
    const fs::path loginItems = fs::path(home.path()) / "Morvala Preferences.app/Contents/Library/LoginItems";
    const fs::path kicker = loginItems / "Morvala Kicker.app";
    const fs::path agentNextToKicker = loginItems / "Morvala Bluetooth Service.app";

    void SetUp() override {
        fs::create_directories(loginItems);
        fs::copy(MORVALA_KICKER_BUNDLE, kicker, fs::copy_options::recursive);
    }
    // An agent the kicker launched is the kicker's child, not the test's: it must not outlive
    // the test and hold the agent's port for the next one.
    void TearDown() override {
        // The path lies inside this test's own temporary folder. A test that copied no agent
        // passes it as well.
        const fs::path copied = agentNextToKicker / "Contents/MacOS" / fs::path(MORVALA_FAKE_AGENT).filename();
        test::endSessionProcesses({copied.string()}, ownBus.address());
    }
    Ended runKicker() { return runToEnd((kicker / "Contents/MacOS/Morvala Kicker").string()); }

    // Runs the dispatch in 20 ms slices on the test's thread. Nothing else in this fixture runs
    // it, so merely sleeping would leave its queued work undone. A condition that already holds
    // returns true without running anything.
    bool runUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            dispatch.runDue(milliseconds(20));
        }
        return true;
    }
    // Asks the workspace anew on each call, so a repeated condition sees an agent come and go;
    // null when none is listed.
    std::shared_ptr<RunningApplication> agent() {
        for (auto& application : workspace.runningApplications()) {
            if (application->bundleIdentifier() == kAgentIdentifier) return application;
        }
        return nullptr;
    }
};

TEST_F(KickerProcess, ARunningAgentIsLoggedAndNothingIsLaunched) {
    // The agent runs from elsewhere; a launch would find one next to the kicker.
    test::ChildProcess running(MORVALA_FAKE_AGENT, {});
    // The agent has to be set up before the kicker starts, or the kicker could find none running
    // and launch the copy.
    ASSERT_TRUE(running.waitFor("ready"));
    fs::copy(MORVALA_FAKE_AGENT_BUNDLE, agentNextToKicker, fs::copy_options::recursive);

    const Ended ended = runKicker();

    EXPECT_EQ(ended.status, 0);
    // The whole log is compared, so an extra "Launching" line would fail the test too.
    EXPECT_EQ(ended.log, Lines{"Morvala Agent is allready working: " MORVALA_FAKE_AGENT_BUNDLE}) << "no launch was asked for";
}

TEST_F(KickerProcess, LaunchesTheAgentNextToItAndEnds) {
    fs::copy(MORVALA_FAKE_AGENT_BUNDLE, agentNextToKicker, fs::copy_options::recursive);

    const Ended ended = runKicker();

    EXPECT_EQ(ended.status, 0);
    // The agent it started may log into the same stream by now.
    ASSERT_FALSE(ended.log.empty());
    EXPECT_EQ(ended.log[0], "Launching " + agentNextToKicker.string());
    EXPECT_THAT(ended.log, testing::Not(testing::Contains(testing::HasSubstr("Failed to launch Agent"))));
    // The kicker's end does not mean that its agent has reached the bus yet, hence the wait.
    ASSERT_TRUE(runUntil([&] { return agent() != nullptr; }));
    EXPECT_EQ(agent()->bundleURL(), agentNextToKicker.string());
    agent()->terminate();
    EXPECT_TRUE(runUntil([&] { return agent() == nullptr; }));
}

TEST_F(KickerProcess, AMissingAgentBundleIsLoggedAndTheStatusIsStillZero) {
    const Ended ended = runKicker();

    EXPECT_EQ(ended.status, 0);
    // The parentheses keep the comma between the two braces' entries from splitting the macro's
    // arguments.
    EXPECT_EQ(ended.log, (Lines{"Launching " + agentNextToKicker.string(),
                                "Failed to launch Agent: No application bundle at '" + agentNextToKicker.string() + "'"}));
}

// A launcher that started the kicker may be gone before the kicker logs its first line.
TEST_F(KickerProcess, AStandardErrorNobodyReadsEndsNothing) {
    // With the read end closed before the spawn, a write by the kicker meets a broken pipe, which
    // by default kills a process with SIGPIPE. No agent is copied here, so the kicker has both a
    // launch and a failure to log.
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    ::close(err[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const std::string program = (kicker / "Contents/MacOS/Morvala Kicker").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A death by signal is reported with its number, to tell a broken pipe from another crash.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

TEST_F(KickerProcess, EnablingTheLoginItemStartsTheKickerWhichStartsTheAgent) {
    fs::copy(MORVALA_FAKE_AGENT_BUNDLE, agentNextToKicker, fs::copy_options::recursive);
    lnx::XdgAutostartLoginItems items((fs::path(home.path()) / "Morvala Preferences.app").string());

    // The test never runs the kicker itself: an agent appearing on the bus below proves the whole
    // chain from login item to kicker to agent.
    ASSERT_TRUE(items.setEnabled("com.vostra.mvk.kicker.site", true));

    EXPECT_TRUE(fs::exists(fs::path(home.path()) / ".config/autostart/com.vostra.mvk.kicker.site.desktop"));
    ASSERT_TRUE(runUntil([&] { return agent() != nullptr; }));
    EXPECT_EQ(agent()->bundleURL(), agentNextToKicker.string());
    agent()->terminate();
    EXPECT_TRUE(runUntil([&] { return agent() == nullptr; }));
}

}  // namespace
}  // namespace morvala
