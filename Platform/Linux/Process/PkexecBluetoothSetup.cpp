/*
 * Runs the set-up helper as a child process and hands its exit status and output lines to a
 * callback. run() picks the command line, a detached thread blocks in runToEnd() until the helper
 * ends, and the result travels back through the main queue, so callbacks run there on failure as
 * well as on success. helperBeside() finds the path that the constructor is to be given.
 */
#include "Platform/Linux/Process/PkexecBluetoothSetup.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace morvala::lnx {

namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";

// Blank lines are dropped and a last line without a newline is kept: "a\n\nb" gives "a" and "b".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The program's standard output and error, as one text, and how it ended.
BluetoothSetup::Result runToEnd(std::vector<std::string> arguments) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {BluetoothSetup::kCannotRun, {std::string("Cannot run the set-up helper: ") + std::strerror(errno)}};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Both streams share one pipe, which keeps their output in the order it was written. The
    // copies lose the close-on-exec flag; the original ends do not reach the helper.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int failed = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (failed) {
        ::close(pipeFds[0]);
        return {BluetoothSetup::kCannotRun, {"Cannot start " + arguments[0] + ": " + std::strerror(failed) + "."}};
    }
    std::string output;
    char chunk[4096];
    // Reading comes before waiting: a helper that fills the pipe would block, and waitpid would
    // then never return. The loop ends once no process holds the write end, which is why the
    // parent's copy is closed first.
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // A helper ended by a signal has no exit status and counts as one that could not run.
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : BluetoothSetup::kCannotRun;
    return {exitStatus, linesOf(output)};
}

const char* verbName(BluetoothSetup::Verb verb) {
    switch (verb) {
        case BluetoothSetup::Verb::Status: return "status";
        case BluetoothSetup::Verb::Enable: return "enable";
        case BluetoothSetup::Verb::Disable: return "disable";
    }
    return "status";
}

}  // namespace

void PkexecBluetoothSetup::run(Verb verb, std::function<void(Result)> done) {
    if (helper_.empty()) {
        // Queued rather than called directly, so done never runs inside run() itself.
        dispatch_.mainQueue().async([done = std::move(done)] { done({kCannotRun, {"morvala-bluetooth-setup is not installed."}}); });
        return;
    }
    std::vector<std::string> arguments = {helper_, verbName(verb)};
    // Enable becomes pkexec, helper, "enable"; Status stays helper, "status" and asks for no
    // password.
    if (verb != Verb::Status) arguments.insert(arguments.begin(), kPkexec);
    // The thread reaches dispatch_ through this, so this object and the dispatcher must outlive a
    // run in progress.
    std::thread([this, arguments = std::move(arguments), done = std::move(done)]() mutable {
        Result result = runToEnd(std::move(arguments));
        dispatch_.mainQueue().async([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    }).detach();
}

std::string PkexecBluetoothSetup::helperBeside(const std::string& bundlePath) {
    namespace fs = std::filesystem;
    // For "/opt/apps/X.app" this is "/opt/apps". A trailing slash would make it the bundle itself,
    // so the path must come without one.
    const fs::path applications = fs::path(bundlePath).parent_path();
    // The installed helper is preferred to the build tree's when both exist.
    for (const char* relative : {MORVALA_INSTALLED_BLUETOOTH_SETUP, MORVALA_BUILT_BLUETOOTH_SETUP}) {
        std::error_code error;
        const fs::path helper = fs::weakly_canonical(applications / relative, error);
        if (!error && ::access(helper.c_str(), X_OK) == 0) return helper.string();
    }
    return {};
}

}  // namespace morvala::lnx
