#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvala::test {

// A program the test starts, talking line by line over its standard input and output. It is
// killed when this goes away.
class ChildProcess {
public:
    // Which of the program's outputs readLine reads; the other one stays the test's own.
    enum class Output { StandardOutput, StandardError };

    // Runs the program with the test's environment plus (or minus, for an empty value) these
    // variables.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment = {}, Output output = Output::StandardOutput);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void send(const std::string& line);
    // The next output line, or nothing when none comes within the timeout or the output ends.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads lines until one equals the expected text; the lines read before it are dropped.
    bool waitFor(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    pid_t pid() const { return pid_; }
    // Waits for the program to end; its exit status, or nothing when it still runs after the timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
};

// A session bus for the test's programs: the one the test runs on (DBUS_SESSION_BUS_ADDRESS),
// or, with `own` or when there is none, a private dbus-daemon that ends with this object.
class TestSessionBus {
public:
    explicit TestSessionBus(bool own = false);
    ~TestSessionBus();
    TestSessionBus(const TestSessionBus&) = delete;
    TestSessionBus& operator=(const TestSessionBus&) = delete;

    const std::string& address() const { return address_; }

private:
    pid_t daemon_ = -1;
    std::string address_;
};

// A fresh folder under the temporary folder, removed with everything in it when this goes away.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace morvala::test
