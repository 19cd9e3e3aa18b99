/*
 * Plays either end of a message port exchange between the test process and a child running
 * interop_peer. requestFromPeer() drives a whole request: it starts a Peer, reads its result line,
 * decodes the rest of its output and checks its exit status. For the serving end, SocketServerTest
 * runs the main queue on its own thread; after serve(), record() keeps incoming requests under a
 * mutex for the test to read.
 */
#pragma once

// The message port across real processes: the test process serves (or sends), interop_peer is
// the other program. Each test uses a port name of its own, so parallel runs never meet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Common/Interop.h"
#include "Foundation/PropertyList.h"
#include "Platform/Linux/Sockets/SocketFrames.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/ValuePrinter.h"

extern char** environ;
#include "Platform/Linux/Sockets/SocketMessagePorts.h"

namespace morvala::lnx {

// The process id separates parallel test processes and the counter separates names within one, as
// in "morvala.test.4711.Connects.0". Call it only while a test is current: outside one,
// current_test_info() is null.
inline std::string uniqueName() {
    static std::atomic<int> counter{0};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return "morvala.test." + std::to_string(getpid()) + "." + test->name() + "." + std::to_string(counter++);
}

// A copy of interop_peer that any user can run: the build tree may lie in a folder that only its
// owner may enter (root's home, say).
class PeerForAnyone {
public:
    PeerForAnyone() {
        char folder[] = "/tmp/morvala-peer.XXXXXX";
        // mkdtemp makes the folder with mode 0700, so it must be opened up before another user can
        // reach the copy.
        if (!mkdtemp(folder) || chmod(folder, 0755) != 0) return;
        folder_ = folder;
        const std::string copy = folder_ + "/interop_peer";
        std::error_code error;
        std::filesystem::copy_file(INTEROP_PEER, copy, error);
        if (!error && chmod(copy.c_str(), 0755) == 0) path_ = copy;
    }
    ~PeerForAnyone() {
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    }
    PeerForAnyone(const PeerForAnyone&) = delete;
    PeerForAnyone& operator=(const PeerForAnyone&) = delete;
    const std::string& path() const { return path_; }

    static const PeerForAnyone& instance() {
        static const PeerForAnyone peer;
        return peer;
    }

private:
    std::string folder_;
    std::string path_;
};

// interop_peer with its standard input and output on pipes, as this user or as `user`.
class Peer {
public:
    explicit Peer(const std::vector<std::string>& args, std::optional<uid_t> user = std::nullopt) {
        int in[2], out[2];
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        std::vector<std::string> all{INTEROP_PEER};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (user) {
            // The copy is made before the fork, since making it in the child would take far more
            // than system calls.
            const std::string& program = PeerForAnyone::instance().path();
            EXPECT_FALSE(program.empty()) << "no copy of interop_peer that another user can run";
            // Only system calls between fork and exec: the test has threads.
            pid_ = fork();
            if (pid_ == 0) {
                if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0) _exit(100);
                // Groups and gid change before the uid, because after setuid the process no longer
                // has the right to change them.
                if (setgroups(0, nullptr) != 0 || setgid(*user) != 0 || setuid(*user) != 0) _exit(100);
                execve(program.c_str(), argv.data(), environ);
                // _exit skips the static destructors inherited from the test process; one of them
                // would delete the folder of the copied program.
                _exit(101);
            }
            EXPECT_GT(pid_, 0);
        } else {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            EXPECT_EQ(posix_spawn(&pid_, INTEROP_PEER, &actions, nullptr, argv.data(), environ), 0);
            posix_spawn_file_actions_destroy(&actions);
        }
        // The parent must let go of the child's ends: with out[1] still open here, readAll() would
        // never see the end of the output.
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Peer() {
        closeInput();
        if (pid_ > 0) wait();
        close(stdout_);
    }

    // Reads one byte at a time so that nothing after the newline is taken and readAll() gets the
    // rest. The end of the output also ends the line, so an empty string can mean either.
    std::string readLine() {
        std::string line;
        char c;
        while (read(stdout_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    std::string readAll() {
        std::string all;
        char buffer[4096];
        for (ssize_t n; (n = read(stdout_, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }
    void closeInput() {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
    }
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        // With the pid cleared, the destructor does not wait a second time. A child ended by a
        // signal has no exit status and gives -1.
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = 0;
    int stdin_ = -1;
    int stdout_ = -1;
};

struct RequestOutcome {
    std::string result;
    Value dict;
};

inline RequestOutcome requestFromPeer(const std::string& name, const std::string& command, const std::string& address) {
    Peer peer({"request", name, command, address});
    RequestOutcome outcome{peer.readLine(), {}};
    // The output is read to its end before wait(), so a peer with a long answer cannot block on a
    // full pipe while the test waits for its exit.
    outcome.dict = PropertyList::decode(peer.readAll()).value;
    EXPECT_EQ(peer.wait(), 0);
    return outcome;
}

inline Value connectDict(const std::string& address, bool withCommand) {
    Value dict = Value::dictionary();
    dict.set("device", address);
    if (withCommand) dict.set("command", "connect");
    return dict;
}

// The agent's side: a main thread that runs the main queue, and a handler that records requests
// and can be held, to stand for an agent that is busy.
class SocketServerTest : public ::testing::Test {
protected:
    ~SocketServerTest() override {
        // Release comes first, as a handler still held would keep its thread waiting. Stopping the
        // queue lets run() return, and after join() that thread can no longer touch members that
        // are being destroyed.
        release();
        interop.reset();
        dispatch.stop();
        mainThread.join();
    }

    void serve() {
        ASSERT_EQ(interop_setup(*interop, [this](const Value& request) { record(request); }), 0);
    }
    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
    std::vector<Value> requests() {
        std::lock_guard lock(mutex);
        return received;
    }

    const std::string name = uniqueName();
    ThreadDispatch dispatch;
    SocketMessagePorts ports{dispatch};
    std::unique_ptr<Interop> interop = std::make_unique<Interop>(ports, name);
    std::thread mainThread{[this] { dispatch.run(); }};

private:
    void record(const Value& request) {
        std::unique_lock lock(mutex);
        // The request is recorded before the wait, and waiting gives up the mutex, so requests()
        // already shows a request whose handler is still held.
        received.push_back(request);
        changed.wait(lock, [this] { return !held; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    std::vector<Value> received;
};


}  // namespace morvala::lnx
