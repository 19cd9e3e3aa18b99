/*
 * Looks up desktop entries for a Bluetooth settings program, starts the one chosen and follows it
 * while it runs. One shared Desktop object lays out the entries, a small shell script to launch
 * and the environment variables that point to them. The script appends its process ID and
 * arguments to a file called starts, and the tests read that file to learn how many times and with
 * which arguments it was launched. Launching is asynchronous, so those checks poll.
 */
#include "Platform/Linux/Desktop/DesktopSystemSettings.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Linux/Files/FileContents.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Wait.h"

namespace morvala {
namespace {

namespace fs = std::filesystem;

// Desktop entries in a data folder of their own, laid out before the desktop-entry reader
// first looks (it keeps what it found for the process). The settings program stands in for
// the real ones: it writes down its arguments and process id, then waits.
struct Desktop {
    Desktop() {
        char pattern[] = "/tmp/morvala-desktop.XXXXXX";
        folder = ::mkdtemp(pattern);
        const fs::path applications = folder / "applications";
        fs::create_directories(applications);
        // The space in the name is deliberate. The Exec line has to quote the path, and the launch
        // works only if the quotes are honoured when the line is split into arguments.
        program = folder / "bin/bluetooth settings";
        fs::create_directories(program.parent_path());
        // Its wait ends with it, so that nothing keeps the test's output open.
        std::ofstream(program) << "#!/bin/sh\necho \"$$ $*\" >> \"" << (folder / "starts").string()
                               << "\"\ntrap 'kill $!; exit 0' TERM\nsleep 30 &\nwait\n";
        fs::permissions(program, fs::perms::owner_all);
        const std::string exec = "Exec=\"" + program.string() + "\" bluetooth\n";
        // The four entries differ only in the key that decides their use. OnlyShowIn matches or
        // misses the desktop name set below, Hidden=true marks an entry as deleted, and TryExec
        // names a program that does not exist.
        entry(applications / "morvala-test-settings.desktop", exec + "OnlyShowIn=MorvalaTest;\n");
        entry(applications / "morvala-test-elsewhere.desktop", exec + "OnlyShowIn=OtherDesktop;\n");
        entry(applications / "morvala-test-hidden.desktop", exec + "Hidden=true\n");
        entry(applications / "morvala-test-tryexec.desktop", exec + "TryExec=/nonexistent/settings\n");
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (folder / "none").c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "MorvalaTest", 1);
    }
    // Ends the scripts that a failed test may have left waiting. The folder is removed through the
    // overload with an error code, because an exception must not leave a destructor.
    ~Desktop() {
        for (pid_t pid : started()) ::kill(pid, SIGTERM);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    static void entry(const fs::path& path, const std::string& keys) {
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Bluetooth\n" << keys;
    }
    // Each line starts with the process ID, and stoi() stops at the space after it: "4711
    // bluetooth" gives 4711. Before the first start there is no file, which reads as empty text
    // and gives an empty list.
    std::vector<pid_t> started() const {
        std::vector<pid_t> pids;
        std::istringstream lines(lnx::contentsOfFile((folder / "starts").string()).value_or(""));
        for (std::string line; std::getline(lines, line);) pids.push_back(std::stoi(line));
        return pids;
    }
    std::string starts() const { return lnx::contentsOfFile((folder / "starts").string()).value_or(""); }

    fs::path folder;
    fs::path program;
};

// Built on first use and kept until the process ends. Each test has to call this before it creates
// settings, since the constructor is what sets the XDG variables.
Desktop& desktop() {
    static Desktop instance;
    return instance;
}

using test::eventually;

TEST(DesktopSystemSettings, PrefersAnEntryTheCurrentDesktopShowsAndSkipsUnusableOnes) {
    const fs::path applications = desktop().folder / "applications";
    using Settings = lnx::DesktopSystemSettings;
    // The other desktop's entry is named first and still loses: being shown on the current desktop
    // counts for more than the order of the list.
    EXPECT_EQ(Settings({"morvala-test-elsewhere.desktop", "morvala-test-settings.desktop"}).entryFile(),
              (applications / "morvala-test-settings.desktop").string());
    EXPECT_EQ(Settings({"morvala-test-missing.desktop", "morvala-test-elsewhere.desktop"}).entryFile(),
              (applications / "morvala-test-elsewhere.desktop").string())
        << "another desktop's entry serves when it is the only one";
    // Hidden and TryExec rule an entry out completely, unlike OnlyShowIn, which merely puts it
    // behind the others. With nothing left the path is empty.
    EXPECT_EQ(Settings({"morvala-test-hidden.desktop", "morvala-test-tryexec.desktop"}).entryFile(), "");
}

TEST(DesktopSystemSettings, NothingInstalledIsLoggedAndNotStarted) {
    // Called for its effect alone: the environment must point to the test's folder even when this
    // test is run by itself.
    desktop();
    test::LogCapture log;
    lnx::DesktopSystemSettings settings({"morvala-test-missing.desktop", "morvala-test-hidden.desktop"});
    EXPECT_FALSE(settings.isInstalled());
    for (const char* package : {"blueman", "gnome-control-center", "bluedevil"})
        EXPECT_NE(settings.whatToInstall().find(package), std::string::npos) << package;
    // An entry meant for another desktop is enough to count as installed, in line with the
    // fallback in the test above.
    EXPECT_TRUE(lnx::DesktopSystemSettings({"morvala-test-elsewhere.desktop"}).isInstalled());
    EXPECT_FALSE(settings.isRunning());
    EXPECT_FALSE(settings.launch());
    // Compared before the script is executed, so the one line comes from the failed launch, and
    // the questions asked before it have logged nothing.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Unable to find bundle with id: com.apple.systempreferences"});
    EXPECT_EQ(settings.executeScript(SystemSettings::kRevealBluetoothScript), "No Bluetooth settings program is installed");
}

TEST(DesktopSystemSettings, LaunchStartsTheEntryOnItsBluetoothPageAndTheRevealShowsItAgain) {
    const fs::path file = desktop().folder / "applications/morvala-test-settings.desktop";
    lnx::DesktopSystemSettings settings({"morvala-test-settings.desktop"});
    ASSERT_FALSE(settings.isRunning());
    test::LogCapture log;

    ASSERT_TRUE(settings.launch());
    // The second request succeeds without another log line or another process, which the exact log
    // comparison and the single recorded start below confirm.
    EXPECT_TRUE(settings.launch()) << "asked again while it starts";
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Launching app 'com.apple.systempreferences' from '" + file.string() + "'"});
    // launch() returns before the script has run far enough to be seen or to write its line, so
    // both checks wait for the result instead of expecting it at once.
    EXPECT_TRUE(eventually([&] { return settings.isRunning(); }));
    EXPECT_TRUE(eventually([&] { return desktop().started().size() == 1; }));
    EXPECT_NE(desktop().starts().find(" bluetooth\n"), std::string::npos);

    // No value means success; a text is the reason for a failure. Revealing starts the entry again
    // even though the first program still runs, which takes the recorded starts from 1 to 2.
    EXPECT_EQ(settings.executeScript(SystemSettings::kRevealBluetoothScript), std::nullopt);
    EXPECT_TRUE(eventually([&] { return desktop().started().size() == 2; }));
    EXPECT_EQ(settings.executeScript("tell application \"Finder\" to quit\n"), "Only the Bluetooth settings can be shown");

    // Both programs have to end before isRunning() turns false. The script's trap kills its sleep
    // and exits, so this takes far less than the 30 seconds it would otherwise wait.
    for (pid_t pid : desktop().started()) ::kill(pid, SIGTERM);
    EXPECT_TRUE(eventually([&] { return !settings.isRunning(); }));
}

}  // namespace
}  // namespace morvala
