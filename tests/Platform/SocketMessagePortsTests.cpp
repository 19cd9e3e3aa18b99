// The message port across real processes: the test process serves (or sends), interop_peer is
// the other program.
#include "Platform/Linux/Sockets/SocketMessagePorts.h"

#include "tests/Platform/SocketServerFixture.h"

namespace morvala::lnx {
namespace {

TEST_F(SocketServerTest, ConnectFromAnotherProcessIsEchoedWithResultZeroAndTheDictionaryEndsAsItBegan) {
    serve();
    const RequestOutcome outcome = requestFromPeer(name, "connect", "00-11-22-33-44-55");
    EXPECT_EQ(outcome.result, "result 0");
    EXPECT_EQ(outcome.dict, connectDict("00-11-22-33-44-55", false));
    EXPECT_EQ(requests(), std::vector<Value>{connectDict("00-11-22-33-44-55", true)});
}

TEST_F(SocketServerTest, WithoutAServerTheResultIsMinusOne) {
    const RequestOutcome outcome = requestFromPeer(name, "connect", "A");
    EXPECT_EQ(outcome.result, "result -1");
    EXPECT_EQ(outcome.dict, connectDict("A", false)) << "nothing was sent";
}

TEST_F(SocketServerTest, AServerThatDoesNotAnswerWithinASecondGivesMinusTwo) {
    serve();
    hold();
    const RequestOutcome outcome = requestFromPeer(name, "connect", "A");
    release();
    EXPECT_EQ(outcome.result, "result -2");
    EXPECT_EQ(outcome.dict, connectDict("A", true));
}

TEST_F(SocketServerTest, ASecondServerOnTheSameNameFails) {
    serve();
    Peer second({"serve", name});
    EXPECT_EQ(second.readLine(), "setup -1");
    EXPECT_EQ(second.wait(), 1);
    EXPECT_EQ(requestFromPeer(name, "connect", "A").result, "result 0");
}

TEST_F(SocketServerTest, AServerInAnotherProcessIsFoundAndItsNameIsFreeAgainWhenItEnds) {
    {
        Peer agent({"serve", name});
        ASSERT_EQ(agent.readLine(), "setup 0");
        Value dict = Value::dictionary();
        EXPECT_EQ(interop_request(*interop, "disconnect", &dict), 0);
        EXPECT_EQ(dict, Value::dictionary());
        agent.closeInput();
        EXPECT_EQ(agent.wait(), 0);
    }
    Value dict = Value::dictionary();
    EXPECT_EQ(interop_request(*interop, "disconnect", &dict), -3) << "the kept port does not reach a new agent";
    serve();
}

// A late reply to a request that timed out must not be taken for the reply to the next one.
TEST_F(SocketServerTest, AReplyThatCameTooLateIsNotMergedIntoTheNextRequest) {
    serve();
    Interop sender(ports, name);
    hold();
    Value first = connectDict("A", false);
    EXPECT_EQ(interop_request(sender, "connect", &first), -2);
    release();
    Value second = connectDict("B", false);
    EXPECT_EQ(interop_request(sender, "connect", &second), 0);
    EXPECT_EQ(second, connectDict("B", false));
}

TEST_F(SocketServerTest, UndecodableAndOversizedRequestsDoNotEndTheServer) {
    serve();
    test::LogCapture log;
    const auto raw = ports.createRemote(name);
    ASSERT_TRUE(raw);
    ::testing::internal::CaptureStderr();
    const RemoteMessagePort::Reply garbage = raw->sendRequest(0, Data{'x', 'y'}, 1.0, 1.0);
    EXPECT_EQ(garbage.status, kMessagePortSuccess);
    EXPECT_EQ(garbage.data, std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "CFPropertyListCreateWithData(): 3840\n");

    sockaddr_un address;
    socklen_t length = 0;
    ASSERT_TRUE(frames::abstractAddress(name, geteuid(), address, length));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    const frames::Header oversized{frames::kMaxMessageSize + 1, 1, 0};
    ASSERT_EQ(write(fd, &oversized, sizeof oversized), static_cast<ssize_t>(sizeof oversized));
    char c;
    EXPECT_EQ(read(fd, &c, 1), 0) << "the connection is closed";
    close(fd);
    EXPECT_TRUE(log.contains("Closed message port connection: a message of 65537 bytes is over the limit"));

    EXPECT_EQ(requestFromPeer(name, "connect", "A").result, "result 0");
    EXPECT_EQ(requests().size(), 1u);
}

// A modal alert inside the handler runs a nested event loop that drives the main queue. A request
// that arrives meanwhile waits until the handler has returned, and then runs in its turn.
TEST_F(SocketServerTest, ARequestThatArrivesDuringANestedEventLoopWaitsItsTurn) {
    std::mutex handled;
    std::vector<std::string> order;
    std::atomic<std::int32_t> secondResult{1};
    ASSERT_EQ(interop_setup(*interop,
                            [&](const Value& request) {
                                const std::string device = request["device"].stringValue();
                                {
                                    std::lock_guard lock(handled);
                                    order.push_back(device);
                                }
                                if (device != "A") return;
                                std::atomic<bool> gaveUp{false};
                                std::thread second([&] {
                                    Interop sender(ports, name);
                                    Value dict = connectDict("B", false);
                                    secondResult = interop_request(sender, "connect", &dict);
                                    gaveUp = true;
                                });
                                while (!gaveUp) dispatch.runDue(milliseconds(10));
                                second.join();
                            }),
              0);

    const auto raw = ports.createRemote(name);
    ASSERT_TRUE(raw);
    const std::string first = PropertyList::encodeXML(connectDict("A", true)).bytes;
    const RemoteMessagePort::Reply reply = raw->sendRequest(0, Data(first.begin(), first.end()), 1.0, 30.0);
    EXPECT_EQ(reply.status, kMessagePortSuccess);
    EXPECT_EQ(secondResult, kMessagePortReceiveTimeout) << "the agent was busy with the first request";
    EXPECT_EQ(requestFromPeer(name, "connect", "C").result, "result 0");
    std::lock_guard lock(handled);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C"}));
}

// A connection of this user straight to the port's socket, without the sending half's checks.
int connectRaw(const std::string& name) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!frames::abstractAddress(name, geteuid(), address, length)) return -1;
    // Blocking, so that a full accept queue is waited out.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends up to `limit` bytes of a stream of `frame`s without blocking; stops once the socket has
// taken nothing for half a second. Returns how much it took.
std::size_t sendUntilStalled(int fd, const Data& frame, std::size_t limit) {
    std::size_t sent = 0;
    while (sent < limit) {
        const std::size_t at = sent % frame.size();
        const ssize_t n = send(fd, frame.data() + at, frame.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN) break;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 500) <= 0) break;
    }
    return sent;
}

// A client that goes on sending while the agent is busy is held back by its own socket: the port
// reads its next request only once the last one has been answered.
TEST_F(SocketServerTest, AClientThatSendsWhileTheAgentIsBusyIsHeldBackNotBuffered) {
    serve();
    hold();
    const int fd = connectRaw(name);
    ASSERT_GE(fd, 0);
    Value request = connectDict("A", true);
    request.set("padding", std::string(60 * 1024, 'x'));
    const std::string xml = PropertyList::encodeXML(request).bytes;
    const Data frame = frames::encode({static_cast<std::uint32_t>(xml.size()), 1, 0}, Data(xml.begin(), xml.end()));
    const std::size_t sent = sendUntilStalled(fd, frame, 64u << 20);
    EXPECT_LT(sent, 8u << 20) << "the port read on while its agent was busy";
    close(fd);
    release();
    EXPECT_EQ(requestFromPeer(name, "connect", "A").result, "result 0");
}

// Many connections with half-sent requests together hold a bounded number of bytes; the one that
// goes over is closed and the port goes on.
TEST_F(SocketServerTest, TheConnectionsTogetherHoldABoundedNumberOfBytes) {
    serve();
    test::LogCapture log;
    const frames::Header header{frames::kMaxMessageSize, 1, 0};
    const Data partial = frames::encode(header, Data(48 * 1024, 'x'));
    std::vector<pollfd> connections;
    for (int i = 0; i < 24; ++i) {
        const int fd = connectRaw(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
        connections.push_back({fd, POLLIN, 0});
    }
    // A closed connection reads as the end of the stream; the others stay silent.
    ASSERT_GT(poll(connections.data(), connections.size(), 5000), 0) << "no connection was closed";
    EXPECT_TRUE(log.contains("Closed message port connection: the connections hold more than 1048576 bytes"));
    EXPECT_EQ(requestFromPeer(name, "connect", "A").result, "result 0");
    for (const pollfd& p : connections) close(p.fd);
}

// Bytes this end has sent that the other end has not read yet.
int unread(int fd) {
    int queued = 0;
    return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

// Connections that fill what the port may hold together with partial frames lock out nobody but
// themselves: the one that holds most is closed, not the newcomer.
TEST_F(SocketServerTest, PartialFramesThatFillTheBoundCloseTheBiggestHolderNotTheNewcomer) {
    serve();
    test::LogCapture log;
    // Sixteen frames of 64 KiB announced, each a byte short of 64 KiB sent: together 16 bytes
    // below the bound, so any real request goes over it.
    const frames::Header header{frames::kMaxMessageSize, 1, 0};
    const Data partial = frames::encode(header, Data(frames::kMaxMessageSize - frames::kHeaderSize - 1, 'x'));
    std::vector<int> holders;
    for (int i = 0; i < 16; ++i) {
        const int fd = connectRaw(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
        holders.push_back(fd);
    }
    for (const int fd : holders) {
        for (int i = 0; i < 500 && unread(fd) > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(unread(fd), 0) << "the port did not read a holder's bytes";
    }

    EXPECT_EQ(requestFromPeer(name, "connect", "A").result, "result 0");
    EXPECT_EQ(requests(), std::vector<Value>{connectDict("A", true)});
    EXPECT_TRUE(log.contains("Closed message port connection: the connections hold more than 1048576 bytes"));
    int closed = 0;
    for (const int fd : holders) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) ++closed;
        close(fd);
    }
    EXPECT_GE(closed, 1) << "a holder was closed to make room";
    EXPECT_LT(closed, 16);
}

// A frame begun and never finished is not kept for ever: its connection is closed after a while.
TEST_F(SocketServerTest, AFrameThatStaysIncompleteIsTimedOut) {
    serve();
    test::LogCapture log;
    const int fd = connectRaw(name);
    ASSERT_GE(fd, 0);
    const frames::Header header{100, 1, 0};
    const Data partial = frames::encode(header, Data(10, 'x'));
    ASSERT_EQ(send(fd, partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1) << "the connection stayed open";
    char c;
    EXPECT_EQ(read(fd, &c, 1), 0);
    close(fd);
    EXPECT_TRUE(log.contains("Closed message port connection: a message stayed incomplete for 2 seconds"));
    EXPECT_EQ(requestFromPeer(name, "connect", "A").result, "result 0");
}

// A request that waited its turn is carried out even if its sender quit meanwhile; only the
// reply has nowhere to go.
TEST_F(SocketServerTest, AQueuedRequestIsCarriedOutAfterItsSenderQuit) {
    serve();
    hold();
    const int fd = connectRaw(name);
    ASSERT_GE(fd, 0);
    const auto frameOf = [](const std::string& address, std::uint32_t serial) {
        const std::string xml = PropertyList::encodeXML(connectDict(address, true)).bytes;
        return frames::encode({static_cast<std::uint32_t>(xml.size()), serial, 0}, Data(xml.begin(), xml.end()));
    };
    const Data first = frameOf("A", 1);
    ASSERT_EQ(send(fd, first.data(), first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(first.size()));
    for (int i = 0; i < 500 && requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(requests().size(), 1u) << "the first request is with the agent";
    const Data second = frameOf("B", 2);
    ASSERT_EQ(send(fd, second.data(), second.size(), MSG_NOSIGNAL), static_cast<ssize_t>(second.size()));
    close(fd);
    release();
    for (int i = 0; i < 500 && requests().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(requests(), (std::vector<Value>{connectDict("A", true), connectDict("B", true)}));
    EXPECT_EQ(requestFromPeer(name, "connect", "C").result, "result 0") << "the port goes on";
}

}  // namespace
}  // namespace morvala::lnx
