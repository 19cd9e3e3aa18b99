// The three real programs started, killed and ended at random moments, in random order: whatever
// happens, one agent runs afterwards, the settings file is whole, nobody has answered the usage
// question, the login item follows the user's choice and nothing of ours is left over.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/PropertyList.h"
#include "tests/Apps/ProgramsDesktop.h"

extern char** environ;

namespace morvala {
namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 100;

// Starts a program of the desktop's session, its output appended to the log file; never waited
// for here (reaped as children end).
pid_t startInto(const test::AgentDesktop& desktop, const std::string& program, const std::string& logPath) {
    std::vector<std::string> strings;
    for (char** entry = environ; *entry; ++entry) strings.emplace_back(*entry);
    for (const auto& [name, value] : desktop.environment()) {
        std::erase_if(strings, [&](const std::string& s) { return s.rfind(name + "=", 0) == 0; });
        if (!value.empty()) strings.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

void reapChildren() {
    int status = 0;
    while (::waitpid(-1, &status, WNOHANG) > 0) {
    }
}

class ProgramsStress : public testing::Test {
protected:
    test::ProgramsDesktop programs;
    test::AgentDesktop& desktop = programs.desktop();
    const std::string logPath = desktop.configPath() + ".programs.log";

    std::string storeText() const {
        std::ifstream in(desktop.configPath());
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    bool oneAgentOwnsTheName() {
        const auto agents = desktop.processesOf(test::AgentDesktop::kAgentExecutable);
        return agents.size() == 1 && programs.agentOwner() == agents.front();
    }
};

TEST_F(ProgramsStress, RandomStartsAndKillsOfAllThreeProgramsLeaveOneAgentAndAWholeStore) {
    // A user past the first start who wants no login item and has not answered the usage question.
    desktop.writeConfig("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                        "<key>WizardWasDisplayed</key><true/><key>ShowDockIcon</key><true/><key>OpenAtLogin</key><false/>"
                        "<key>BluetoothTransport</key><string>virtual</string>\n</dict>\n</plist>\n");
    const char* seedText = std::getenv("MORVALA_STRESS_SEED");
    const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : std::random_device{}();
    std::mt19937 random(seed);
    const std::vector<std::string> executables = {test::AgentDesktop::kAgentExecutable, test::AgentDesktop::kPreferencesExecutable,
                                                  test::AgentDesktop::kKickerExecutable};
    const std::vector<std::string> names = {"agent", "preferences", "kicker"};
    std::map<std::string, int> counts;

    for (int round = 0; round < kRounds; ++round) {
        const int action = std::uniform_int_distribution<int>(0, 4)(random);
        if (action < 3) {
            ASSERT_GT(startInto(desktop, executables[action], logPath), 0);
            ++counts["started " + names[action]];
        } else {
            const auto running = programs.ourProcesses();
            if (!running.empty()) {
                const pid_t victim = running[std::uniform_int_distribution<std::size_t>(0, running.size() - 1)(random)];
                ::kill(victim, action == 3 ? SIGKILL : SIGTERM);
                ++counts[action == 3 ? "SIGKILL" : "SIGTERM"];
            }
        }
        reapChildren();
        // A random moment: right away, during a start-up, or once things have settled.
        const auto pause = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 250)(random));
        programs.runUntil([] { return false; }, pause);
    }

    // The user opens the preferences program once more: it keeps the one agent running.
    ASSERT_GT(startInto(desktop, test::AgentDesktop::kPreferencesExecutable, logPath), 0);
    ++counts["started preferences"];
    // An agent that a killed preferences program had started still ends itself half a second
    // after it noticed; the one that follows it is the one that stays.
    const auto settled = [&] {
        reapChildren();
        return oneAgentOwnsTheName() && desktop.processesOf(test::AgentDesktop::kPreferencesExecutable).size() == 1;
    };
    bool one = false, stays = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!stays && std::chrono::steady_clock::now() < deadline) {
        one = programs.runUntil(settled, 30s);
        const int changes = programs.agentOwnerChanges();
        stays = one && !programs.runUntil([&] { return programs.agentOwnerChanges() != changes || !settled(); }, 3s);
    }
    const int changes = programs.agentOwnerChanges();
    const auto agents = desktop.processesOf(test::AgentDesktop::kAgentExecutable);

    const std::string store = desktop.configPath();
    const bool plistlibReads =
        std::system(("python3 -c 'import plistlib, sys; assert isinstance(plistlib.load(open(sys.argv[1], \"rb\")), dict)' '" + store +
                     "'").c_str()) == 0;
    const Value settings = PropertyList::decode(storeText()).value;
    const bool autostart = std::filesystem::exists(desktop.autostartPath());

    const auto unending = desktop.endAll();
    const int killedAtTheEnd = static_cast<int>(unending.size());
    reapChildren();
    const auto leftOver = programs.ourProcesses();

    std::printf("Seed %u, %d rounds:", seed, kRounds);
    for (const auto& [what, count] : counts) std::printf(" %s %d,", what.c_str(), count);
    std::printf(" agent owners %d; at the end %zu agent(s), %d program(s) needed SIGKILL, %zu left over\n", changes,
                agents.size(), killedAtTheEnd, leftOver.size());

    EXPECT_TRUE(one) << "one agent, owning its name, with one preferences program; agents: " << agents.size();
    EXPECT_TRUE(stays) << "the agent changed again";
    EXPECT_EQ(agents.size(), 1u);
    EXPECT_TRUE(plistlibReads) << storeText();
    EXPECT_TRUE(settings.isDictionary());
    // Nobody answered the usage question: it was never recorded as asked, and usage counting
    // is off as the preferences program's defaults have it.
    EXPECT_TRUE(settings["UseMetricoreAsked"].isNil()) << storeText();
    EXPECT_NE(settings["UseMetricore"], Value(true));
    EXPECT_EQ(settings["OpenAtLogin"], Value(false));
    EXPECT_FALSE(autostart) << "OpenAtLogin is NO";
    EXPECT_EQ(killedAtTheEnd, 0) << "every program ends on SIGTERM: " << testing::PrintToString(unending);
    EXPECT_TRUE(leftOver.empty());
}

}  // namespace
}  // namespace morvala
