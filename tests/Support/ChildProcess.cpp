/*
 * Starts helper programs for tests and talks to them over pipes, with time limits so that a silent
 * child cannot hang a read. Everything is started through spawn, and lines come back through
 * readLineFrom, which keeps unread bytes in a buffer owned by its caller. The classes own what
 * they create: destroying one ends its process or deletes its folder.
 */
#include "tests/Support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace morvala::test {

namespace {

// Starts from this process's own environment and applies the changes. An empty value removes the
// variable instead of setting it to nothing.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> all;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        // Splits at the first equals sign, so "A=b=c" becomes A with the value "b=c".
        if (equals != std::string::npos) all[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value.empty()) all.erase(name);
        else all[name] = value;
    }
    std::vector<std::string> list;
    for (const auto& [name, value] : all) list.push_back(name + "=" + value);
    return list;
}

// The pointers lead into the given strings, which must stay alive and unchanged while the list is
// used. The null at the end is how the started program finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (auto& s : strings) list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

pid_t spawn(const std::string& program, std::vector<std::string> arguments, const std::map<std::string, std::string>& environment,
            int stdinFd, int outputFd, const std::vector<int>& closeInChild, int outputTarget = STDOUT_FILENO) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate does not inherit close-on-exec, so the child keeps its standard stream while
    // the original pipe ends close by themselves.
    if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions, outputFd, outputTarget);
    for (int fd : closeInChild) posix_spawn_file_actions_addclose(&actions, fd);
    // The program name goes in as argv[0], before the pointers are taken, because the insertion
    // may move the strings.
    arguments.insert(arguments.begin(), program);
    auto argv = pointers(arguments);
    auto environmentStrings = mergedEnvironment(environment);
    auto envp = pointers(environmentStrings);
    pid_t pid = -1;
    // The name is looked up in PATH. Errors come back as the return value and not in errno, hence
    // strerror(failed).
    const int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    return pid;
}

std::optional<std::string> readLineFrom(int fd, std::string& buffered, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer is searched before the clock is checked, so a line that has already arrived
        // is returned even when no time is left.
        if (auto newline = buffered.find('\n'); newline != std::string::npos) {
            std::string line = buffered.substr(0, newline);
            buffered.erase(0, newline + 1);
            return line;
        }
        // Worked out anew on each round, so interruptions and partial lines do not extend the
        // limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // End of output or a read error gives no line; an unfinished last line stays in the
        // buffer.
        if (n <= 0) return std::nullopt;
        buffered.append(chunk, static_cast<std::size_t>(n));
    }
}

void endProcess(pid_t pid) {
    // To kill, 0 means the whole process group and -1 every process it may signal, so such values
    // must not get through.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // Waiting collects the ended child so that it does not remain as a zombie. It blocks until the
    // child has gone.
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace

// Just the chosen stream is captured; the child shares the other one with the test.
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, Output output) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = spawn(program, arguments, environment, in[0], out[1], {},
                 output == Output::StandardError ? STDERR_FILENO : STDOUT_FILENO);
    ::close(in[0]);
    ::close(out[1]);
    // The child's ends are closed in this process by now. If the write end of the output stayed
    // open here, reading would never see the end of the output.
    input_ = in[1];
    output_ = out[0];
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            // The id is given up once the child is collected, so the destructor does not signal a
            // process that may have reused it.
            pid_ = -1;
            // A child ended by a signal is reported the way shells do it: signal 15 gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (ended < 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
        ::usleep(10'000);
    }
}

ChildProcess::~ChildProcess() {
    // Closing the input first lets the child see the end of its input before it is told to stop.
    // The output stays open until it has ended, so its last writes still have a reader.
    if (input_ >= 0) ::close(input_);
    endProcess(pid_);
    if (output_ >= 0) ::close(output_);
}

void ChildProcess::send(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    // A pipe may accept just part of the text, so the rest is sent on the next round.
    while (done < text.size()) {
        const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    return readLineFrom(output_, buffered_, timeout);
}

// Lines that do not match are read and dropped, so waits have to follow the order in which the
// child prints. One deadline covers them all, and the whole line must be equal.
bool ChildProcess::waitFor(const std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        auto next = readLine(left);
        if (!next) return false;
        if (*next == line) return true;
    }
}

TestSessionBus::TestSessionBus(bool own) {
    // A session bus that is already there is used as it is, unless the caller wants its own.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address && !own) {
        address_ = address;
        return;
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Without forking, the daemon remains our direct child, so this id is the one to end later. It
    // prints its address to descriptor 1, which is the pipe.
    daemon_ = spawn("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"}, {}, -1, out[1], {});
    ::close(out[1]);
    std::string buffered;
    auto address = readLineFrom(out[0], buffered, std::chrono::seconds(10));
    ::close(out[0]);
    if (!address || address->empty()) throw std::runtime_error("dbus-daemon gave no address");
    address_ = *address;
}

TestSessionBus::~TestSessionBus() { endProcess(daemon_); }

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a string that it can write to.
    std::string pattern = (std::filesystem::temp_directory_path() / "morvala-test.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace morvala::test
