// The message port between the processes of different users: only the user's own are answered.
#include "Platform/Linux/Sockets/SocketMessagePorts.h"

#include "tests/Platform/SocketServerFixture.h"

namespace morvala::lnx {
namespace {

constexpr uid_t kNobody = 65534;

// Abstract socket names are one namespace for the whole machine, but each user has a session of
// their own: another user's agent serves the same port name alongside, and each sender reaches
// the agent of its own user.
TEST_F(SocketServerTest, AnotherUsersAgentServesTheSameNameAlongside) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    serve();
    Peer otherAgent({"serve", name}, kNobody);
    ASSERT_EQ(otherAgent.readLine(), "setup 0");

    Peer otherSender({"request", name, "connect", "B"}, kNobody);
    EXPECT_EQ(otherSender.readLine(), "result 0");
    EXPECT_EQ(otherSender.wait(), 0);
    EXPECT_EQ(requestFromPeer(name, "connect", "A").result, "result 0");
    EXPECT_EQ(requests(), std::vector<Value>{connectDict("A", true)}) << "only this user's request reached this agent";
}

// A listener that never accepts (a hung program, or one posing as the agent) must not hold the
// sender: connecting to its full queue fails at once instead of waiting for room.
TEST_F(SocketServerTest, AListenerWhoseQueueIsFullCountsAsNotServed) {
    sockaddr_un address;
    socklen_t length = 0;
    ASSERT_TRUE(frames::abstractAddress(name, geteuid(), address, length));
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    std::vector<int> waiting;
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            close(fd);
            break;
        }
        waiting.push_back(fd);
    }
    ASSERT_EQ(errno, EAGAIN);

    Value dict = connectDict("A", false);
    EXPECT_EQ(interop_request(*interop, "connect", &dict), -1);
    EXPECT_EQ(dict, connectDict("A", false)) << "nothing was sent";

    for (const int fd : waiting) close(fd);
    close(listener);
}

// Starts `body` in a child process as an unprivileged user; the child exits with its result.
// The child makes system calls only: the parent has threads.
template <class Body>
pid_t forkAsNobody(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
        _exit(body());
    }
    return pid;
}

int exitStatus(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SocketServerTest, ARequestFromAnotherUserIsRefusedAndLogged) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    serve();
    test::LogCapture log;
    sockaddr_un address;
    socklen_t length = 0;
    ASSERT_TRUE(frames::abstractAddress(name, geteuid(), address, length));
    const std::string xml = PropertyList::encodeXML(connectDict("A", true)).bytes;
    const Data sent = frames::encode({static_cast<std::uint32_t>(xml.size()), 1, 0}, Data(xml.begin(), xml.end()));

    // 0: the connection was closed without a reply; 1: a reply came; 2: no connection at all.
    const int status = exitStatus(forkAsNobody([&] {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) return 2;
        [[maybe_unused]] const ssize_t w = send(fd, sent.data(), sent.size(), MSG_NOSIGNAL);
        char reply[64];
        return read(fd, reply, sizeof reply) > 0 ? 1 : 0;
    }));

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(log.contains("Refused message port connection from user 65534"));
    EXPECT_EQ(requestFromPeer(name, "connect", "A").result, "result 0") << "the server goes on";
}

TEST_F(SocketServerTest, APortServedByAnotherUserCountsAsNotServed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    test::LogCapture log;
    sockaddr_un address;
    socklen_t length = 0;
    ASSERT_TRUE(frames::abstractAddress(name, geteuid(), address, length));
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t impostor = forkAsNobody([&] {
        close(ready[0]);
        close(done[1]);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0) return 1;
        [[maybe_unused]] const ssize_t w = write(ready[1], "r", 1);
        char c;
        [[maybe_unused]] const ssize_t r = read(done[0], &c, 1);
        return 0;
    });
    close(ready[1]);
    close(done[0]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);

    Value dict = connectDict("A", false);
    EXPECT_EQ(interop_request(*interop, "connect", &dict), -1);
    EXPECT_TRUE(log.contains("Refused message port '" + name + "' served by user 65534"));

    close(done[1]);
    EXPECT_EQ(exitStatus(impostor), 0);
    close(ready[0]);
}

}  // namespace
}  // namespace morvala::lnx
