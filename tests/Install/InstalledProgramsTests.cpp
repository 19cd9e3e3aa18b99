// The programs as `cmake --install` lays them out, run from a prefix of their own through the
// launchers in bin: they must find each other and their resources there, never in the build tree.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "Foundation/PropertyList.h"
#include "Platform/Linux/Files/ApplicationRegistry.h"
#include "Platform/Linux/Files/BundleLayout.h"
#include "Platform/Linux/Bus/DBusWorkspace.h"
#include "Platform/Linux/Bus/SessionBus.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/ScopedVariable.h"

extern char** environ;

namespace morvala {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

const std::string kAgentIdentifier = "com.vostra.mvk.agent.site";
const std::string kBuildTree = MORVALA_BUILD_DIR;
const std::string kSourceTree = MORVALA_SOURCE_TREE;

bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Lines linesOf(const fs::path& file) {
    std::istringstream text(contentsOf(file));
    Lines lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// Runs a program to its end with its standard output and error appended to the log; its exit
// status, or nothing when it had to be killed. What it starts may keep writing to the log.
std::optional<int> runToEnd(const std::string& program, const std::vector<std::string>& arguments, const fs::path& log,
                            std::chrono::seconds bound = std::chrono::seconds(20)) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return std::nullopt;

    const auto deadline = Clock::now() + bound;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

// The running processes whose executable lies under the folder.
std::vector<pid_t> processesUnder(const std::string& folder) {
    std::vector<pid_t> pids;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (startsWith(lnx::BundleLayout::executableOfProcess(pid), folder + "/")) pids.push_back(pid);
    }
    return pids;
}

// One installed tree per test program, in a temporary prefix.
class InstalledTree {
public:
    InstalledTree() {
        const fs::path log = fs::path(folder_.path()) / "install.log";
        status_ = runToEnd(MORVALA_CMAKE, {"--install", kBuildTree, "--prefix", prefix()}, log, std::chrono::seconds(60));
        log_ = contentsOf(log);
    }
    bool installed() const { return status_ == 0; }
    const std::string& log() const { return log_; }
    std::string prefix() const { return folder_.path() + "/prefix"; }
    std::string bin(const std::string& launcher) const { return prefix() + "/" MORVALA_INSTALL_BINDIR "/" + launcher; }
    std::string preferencesBundle() const { return prefix() + "/" MORVALA_INSTALL_LIBDIR "/morvala/Morvala Preferences.app"; }
    std::string loginItem(const std::string& name) const { return preferencesBundle() + "/Contents/Library/LoginItems/" + name + ".app"; }

private:
    test::TemporaryFolder folder_;
    std::optional<int> status_;
    std::string log_;
};

class InstalledPrograms : public testing::Test {
protected:
    static void SetUpTestSuite() { tree = new InstalledTree; }
    static void TearDownTestSuite() {
        delete tree;
        tree = nullptr;
    }
    static InstalledTree* tree;

    test::TestSessionBus ownBus{true};
    test::TemporaryFolder home;
    const std::string configHome = home.path() + "/config";
    const fs::path log = fs::path(home.path()) / "programs.log";
    test::ScopedVariable busAddress{"DBUS_SESSION_BUS_ADDRESS", ownBus.address().c_str()};
    test::ScopedVariable configVariable{"XDG_CONFIG_HOME", configHome.c_str()};
    lnx::ThreadDispatch dispatch;
    lnx::SessionBus bus;
    lnx::DBusWorkspace workspace{bus, dispatch, lnx::ApplicationRegistry({})};

    void SetUp() override {
        ASSERT_TRUE(tree->installed()) << tree->log();
        // A user who answered the statistics question, on the virtual transport: no window waits
        // for an answer and no Bluetooth controller is needed.
        const fs::path store = fs::path(configHome) / "Q5ZK2RW8XM.com.vostra.mvk.site/Library/Application Support/Morvala";
        fs::create_directories(store);
        std::ofstream(store / "Config.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
               "<key>UseMetricoreAsked</key><true/><key>BluetoothTransport</key><string>virtual</string>"
               "<key>WizardWasDisplayed</key><true/><key>ShowDockIcon</key><true/></dict></plist>";
    }

    void TearDown() override {
        // The agent ends itself without the preferences program; whatever still runs from the
        // prefix after a while is ended here.
        if (auto running = agent()) running->terminate();
        const bool ended = runUntil([&] { return processesUnder(tree->prefix()).empty(); });
        for (pid_t pid : processesUnder(tree->prefix())) ::kill(pid, SIGKILL);
        EXPECT_TRUE(ended) << "a program from the prefix did not end when asked:\n" << contentsOf(log);
    }

    bool runUntil(const std::function<bool()>& condition, std::chrono::seconds bound = std::chrono::seconds(20)) {
        const auto deadline = Clock::now() + bound;
        while (!condition()) {
            if (Clock::now() > deadline) return false;
            dispatch.runDue(milliseconds(20));
        }
        return true;
    }
    bool logHas(const std::string& prefix) {
        return runUntil([&] {
            for (const auto& line : linesOf(log)) {
                if (startsWith(line, prefix)) return true;
            }
            return false;
        });
    }
    std::shared_ptr<RunningApplication> agent() {
        for (auto& application : workspace.runningApplications()) {
            if (application->bundleIdentifier() == kAgentIdentifier) return application;
        }
        return nullptr;
    }
    // The executable of the process that owns the agent's name on the bus.
    std::string agentExecutable() {
        auto daemon = sdbus::createProxy(bus.connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus");
        uint32_t pid = 0;
        daemon->callMethod("GetConnectionUnixProcessID").onInterface("org.freedesktop.DBus").withArguments(kAgentIdentifier).storeResultsTo(pid);
        return lnx::BundleLayout::executableOfProcess(static_cast<int>(pid));
    }
    void expectInstalledAgent() {
        const std::string executable = agentExecutable();
        EXPECT_EQ(executable, tree->loginItem("Morvala Bluetooth Service") + "/Contents/MacOS/Morvala Bluetooth Service");
        EXPECT_FALSE(startsWith(executable, kBuildTree + "/"));
        EXPECT_EQ(agent()->bundleURL(), tree->loginItem("Morvala Bluetooth Service"));
    }
};

InstalledTree* InstalledPrograms::tree = nullptr;

TEST_F(InstalledPrograms, TheKickerStartsTheInstalledAgentWhichFindsItsResourcesAndASecondKickerLaunchesNothing) {
    const std::string installedAgent = tree->loginItem("Morvala Bluetooth Service");

    EXPECT_EQ(runToEnd(tree->bin("morvala-kicker"), {}, log), 0);

    EXPECT_THAT(linesOf(log), Contains("Launching " + installedAgent));
    ASSERT_TRUE(runUntil([&] { return agent() != nullptr; })) << contentsOf(log);
    expectInstalledAgent();
    // Its service records come from the installed bundle's resources: without them it would stop
    // at an error alert before saying it launched.
    EXPECT_TRUE(logHas("Bluetooth: the virtual transport, at ")) << contentsOf(log);
    EXPECT_TRUE(logHas("Launching Morvala agent...")) << contentsOf(log);
    EXPECT_TRUE(logHas("Morvala agent launched.")) << contentsOf(log);
    const std::vector<pid_t> running = processesUnder(tree->prefix());
    ASSERT_EQ(running.size(), 1u);

    const std::size_t before = linesOf(log).size();
    EXPECT_EQ(runToEnd(tree->bin("morvala-kicker"), {}, log), 0);

    const Lines lines = linesOf(log);
    const Lines second(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    EXPECT_EQ(second, Lines{"Morvala Agent is allready working: " + installedAgent});
    EXPECT_EQ(processesUnder(tree->prefix()), running) << "nothing else was started";
}

TEST_F(InstalledPrograms, ThePreferencesProgramKeepsTheInstalledAgentRunningAndLogsInWithTheInstalledKicker) {
    const std::string program = tree->preferencesBundle() + "/Contents/MacOS/Morvala Preferences";
    auto preferences = std::make_unique<test::ChildProcess>(
        "/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" >>\"$1\" 2>&1", tree->bin("morvala-preferences"), log.string()});

    ASSERT_TRUE(runUntil([&] { return agent() != nullptr; })) << "the preferences program starts the agent\n" << contentsOf(log);
    EXPECT_EQ(lnx::BundleLayout::executableOfProcess(preferences->pid()), program);
    // Its direct launch and the login item's may both start one; the second ends itself.
    ASSERT_TRUE(runUntil([&] { return processesUnder(tree->prefix()).size() == 2 && logHas("Morvala agent launched."); }))
        << contentsOf(log);
    expectInstalledAgent();
    // The login item it enables at start starts the installed kicker, at login too.
    const fs::path entry = fs::path(configHome) / "autostart/com.vostra.mvk.kicker.site.desktop";
    ASSERT_TRUE(runUntil([&] { return fs::exists(entry); }));
    EXPECT_THAT(linesOf(entry), Contains("Exec=\"" + tree->loginItem("Morvala Kicker") + "/Contents/MacOS/Morvala Kicker\""));

    // Its defaults come from the installed bundle's Defaults.plist.
    const fs::path store = fs::path(configHome) / "Q5ZK2RW8XM.com.vostra.mvk.site/Library/Application Support/Morvala/Config.plist";
    EXPECT_TRUE(runUntil([&] { return PropertyList::decode(contentsOf(store)).value["altHotKeys"].at(0)["dictionary"]["keyCode"] == Value(9); }))
        << contentsOf(store);

    preferences.reset();
    EXPECT_TRUE(logHas("Terminating Agent because Preferences gone down")) << contentsOf(log);
    EXPECT_TRUE(runUntil([&] { return processesUnder(tree->prefix()).empty(); })) << contentsOf(log);
}

// Every file of the tree, and where its links lead, stays inside the prefix: the build and
// source trees may be gone when the programs run.
TEST_F(InstalledPrograms, NoInstalledFileRefersToTheBuildOrSourceTree) {
    const std::string prefix = fs::canonical(tree->prefix()).string();
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        const fs::path path = entry.path();
        if (entry.is_symlink()) {
            EXPECT_TRUE(fs::read_symlink(path).is_relative()) << path;
            std::error_code error;
            const fs::path target = fs::canonical(path, error);
            EXPECT_FALSE(error) << path << " leads nowhere";
            EXPECT_TRUE(startsWith(target.string(), prefix + "/")) << path << " leads to " << target;
            continue;
        }
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string bytes = contentsOf(path);
        if (startsWith(bytes, "\x7f" "ELF")) {
            // A program carries the build tree's name only as the fallback of a program outside a
            // bundle; it must not load its libraries from there.
            std::string dynamic;
            if (FILE* out = ::popen(("readelf -d '" + path.string() + "'").c_str(), "r")) {
                char chunk[4096];
                for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) dynamic.append(chunk, n);
                ::pclose(out);
            }
            EXPECT_THAT(dynamic, Not(HasSubstr(kBuildTree))) << path;
            EXPECT_THAT(dynamic, Not(HasSubstr(kSourceTree))) << path;
        } else {
            EXPECT_THAT(bytes, Not(HasSubstr(kBuildTree))) << path;
            EXPECT_THAT(bytes, Not(HasSubstr(kSourceTree))) << path;
        }
    }
    EXPECT_GT(files, 0);
    for (const char* launcher : {"morvala-preferences", "morvala-agent", "morvala-kicker"}) {
        EXPECT_TRUE(fs::is_symlink(tree->bin(launcher))) << launcher;
    }
    EXPECT_EQ(fs::canonical(tree->bin("morvala-agent")),
              fs::canonical(tree->loginItem("Morvala Bluetooth Service") + "/Contents/MacOS/Morvala Bluetooth Service"));
}

// The tray's Help command opens the README installed with the documentation, where the agent
// looks for it from its own bundle; the README's pictures lie beside it.
TEST_F(InstalledPrograms, TheUserGuideLiesWhereTheInstalledAgentLooksForIt) {
    const fs::path guide = fs::path(tree->loginItem("Morvala Bluetooth Service")) / MORVALA_USER_GUIDE_FROM_BUNDLE;
    ASSERT_TRUE(fs::is_regular_file(guide)) << guide;
    EXPECT_EQ(fs::canonical(guide), fs::canonical(tree->prefix() + "/" MORVALA_INSTALL_DATADIR "/doc/morvala/README.md"));
    EXPECT_THAT(contentsOf(guide), HasSubstr("# Morvala"));
    EXPECT_TRUE(fs::is_regular_file(guide.parent_path() / "docs/screenshots/tray-dark.png"));
}

// The privileged helper lies outside PATH, and its polkit action, which validates against
// polkit's own DTD, names exactly the installed helper for pkexec.
TEST_F(InstalledPrograms, TheBluetoothSetupHelperHasAPolkitActionThatNamesIt) {
    const fs::path helper = tree->prefix() + "/" MORVALA_INSTALL_LIBEXECDIR "/morvala/morvala-bluetooth-setup";
    ASSERT_TRUE(fs::is_regular_file(helper));
    EXPECT_EQ(fs::status(helper).permissions() & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
    EXPECT_FALSE(fs::exists(tree->bin("morvala-bluetooth-setup")));
    const fs::path policy = tree->prefix() + "/" MORVALA_INSTALL_DATADIR "/polkit-1/actions/com.vostra.mvk.site.bluetooth-setup.policy";
    const fs::path validation = fs::path(home.path()) / "xmllint.log";
    EXPECT_EQ(runToEnd(MORVALA_XMLLINT, {"--noout", "--dtdvalid", "/usr/share/polkit-1/policyconfig-1.dtd", policy.string()}, validation,
                       std::chrono::seconds(20)),
              0)
        << contentsOf(validation);
    EXPECT_THAT(contentsOf(policy), HasSubstr("<annotate key=\"org.freedesktop.policykit.exec.path\">" + helper.string() + "</annotate>"));
    EXPECT_THAT(contentsOf(policy), HasSubstr("<allow_active>auth_admin_keep</allow_active>"));
}

// What the desktop's menus start: the entry's command is the launcher of the installed
// preferences program, and its icon is there in every size the entry may be shown at.
TEST_F(InstalledPrograms, TheDesktopEntryStartsTheInstalledPreferencesProgramWithItsIcon) {
    const fs::path share = fs::path(tree->prefix()) / MORVALA_INSTALL_DATADIR;
    std::string command, icon;
    for (const auto& line : linesOf(share / "applications/com.vostra.mvk.site.desktop")) {
        if (startsWith(line, "Exec=")) command = line.substr(5);
        if (startsWith(line, "Icon=")) icon = line.substr(5);
    }
    ASSERT_FALSE(command.empty());
    EXPECT_EQ(fs::canonical(tree->bin(command)), fs::canonical(tree->preferencesBundle() + "/Contents/MacOS/Morvala Preferences"));
    ASSERT_FALSE(icon.empty());
    EXPECT_TRUE(fs::is_regular_file(share / "icons/hicolor/scalable/apps" / (icon + ".svg")));
    for (const char* size : {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"}) {
        EXPECT_TRUE(fs::is_regular_file(share / "icons/hicolor" / size / "apps" / (icon + ".png"))) << size;
    }
}

}  // namespace
}  // namespace morvala
