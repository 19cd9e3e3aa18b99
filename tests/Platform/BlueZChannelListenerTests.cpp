// The listener for channels that remote hosts open, over a local SEQPACKET socket that stands
// for the L2CAP one: each connection to it is a host opening a channel.
#include "Platform/Linux/BlueZ/BlueZChannelListener.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Linux/Process/ThreadDispatch.h"
#include "tests/Support/OpenSockets.h"
#include "tests/Support/Wait.h"

namespace morvala::lnx {
namespace {

constexpr int kCycles = 200;

class BlueZChannelListenerTest : public testing::Test {
protected:
    void SetUp() override {
        std::memset(&name, 0, sizeof name);
        name.sun_family = AF_UNIX;
        const std::string path = "morvala-listener-test-" + std::to_string(getpid());
        std::memcpy(name.sun_path + 1, path.data(), path.size());
        nameLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&name), nameLength), 0);
        ASSERT_EQ(::listen(fd, 16), 0);
        listener = BlueZChannelListener::adopt(
            dispatch, fd, bt::kPSMControl, [this](bt::UserNotification&, std::shared_ptr<bt::L2CAPChannel> c) { opened.push_back(c); },
            [](const bdaddr_t&) { return std::shared_ptr<bt::RemoteDevice>(); },
            {screen,
             [](const bdaddr_t&, std::uint16_t psm) { return bt::ArrivingChannel{psm, "02-4d-56-00-00-30", "Stranger", false, 1}; }});
    }
    // The readers of the channels handed over post to the dispatch until their channels end.
    void TearDown() override {
        listener->unregister();
        std::vector<std::weak_ptr<bt::L2CAPChannel>> weak(opened.begin(), opened.end());
        for (const auto& c : opened) c->closeChannel();
        opened.clear();
        EXPECT_TRUE(test::eventually([&] {
            dispatch.runDue(1'000'000);
            return std::all_of(weak.begin(), weak.end(), [](const auto& w) { return w.expired(); });
        }));
    }

    // A host opening a channel: the connected socket, or -1.
    int hostOpens() const {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&name), nameLength) == 0) return fd;
        if (fd >= 0) close(fd);
        return -1;
    }

    ThreadDispatch dispatch;  // its main queue runs only when the test runs it: a busy main queue
    sockaddr_un name{};
    socklen_t nameLength = 0;
    std::shared_ptr<BlueZChannelListener> listener;
    std::vector<std::shared_ptr<bt::L2CAPChannel>> opened;
    std::atomic<bool> refusing{false};
    const std::shared_ptr<bt::ChannelScreenSlot> screen = [this] {
        auto slot = std::make_shared<bt::ChannelScreenSlot>();
        slot->set([this](const bt::ArrivingChannel& c) {
            screened.push_back(c.psm);
            return refusing.load();
        });
        return slot;
    }();
    std::vector<std::uint16_t> screened;  // the accepting thread's, read once it is idle
};

// Whether the other end closed the channel within the wait.
bool closedByListener(int fd) {
    pollfd wait{fd, POLLRDHUP, 0};
    return poll(&wait, 1, test::kWaitMs) == 1 && (wait.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// Hosts that open a channel and drop it at once, in a burst while the main queue is busy: the
// listener lets go of each channel as its host drops it, not when the main queue gets to it, and
// hands none of them over; a host that keeps its channel is the first one handed over.
TEST_F(BlueZChannelListenerTest, AChannelItsHostDroppedBeforeItsTurnHoldsNoSocketAndReachesNobody) {
    const std::size_t before = test::socketsOf();
    for (int i = 0; i < kCycles; ++i) {
        const int fd = hostOpens();
        ASSERT_GE(fd, 0) << "cycle " << i;
        close(fd);
    }
    std::size_t held = 0;
    EXPECT_TRUE(test::eventually([&] { return (held = test::socketsOf()) <= before; }))
        << "the listener holds " << held - before << " sockets of hosts that left";

    const int kept = hostOpens();
    ASSERT_GE(kept, 0);
    // Tasks run in order: a dropped channel, were it handed over, would come first.
    ASSERT_TRUE(test::eventually([&] {
        dispatch.runDue(1'000'000);
        return !opened.empty();
    }));
    ASSERT_EQ(opened.size(), 1u) << "channels whose hosts had left were handed over";
    const std::uint8_t answer = 0x00;
    ASSERT_EQ(opened[0]->writeSync(&answer, 1), bt::kSuccess);
    std::uint8_t got = 0xFF;
    EXPECT_EQ(recv(kept, &got, 1, 0), 1) << "the channel handed over is not the kept host's";
    EXPECT_EQ(got, 0x00);
    close(kept);
}

// Channels the screen refuses are closed by the accepting thread as they arrive, while the main
// queue is busy: their hosts see the end at once, no socket stays, and none reaches the callback.
TEST_F(BlueZChannelListenerTest, AChannelTheScreenRefusesIsClosedAsItArrivesWhileTheMainQueueIsBusy) {
    const std::size_t before = test::socketsOf();
    refusing = true;
    for (int i = 0; i < kCycles; ++i) {
        const int fd = hostOpens();
        ASSERT_GE(fd, 0) << "cycle " << i;
        const bool closed = closedByListener(fd);
        close(fd);
        ASSERT_TRUE(closed) << "cycle " << i << ": the refused channel waits for the main queue";
    }
    std::size_t held = 0;
    EXPECT_TRUE(test::eventually([&] { return (held = test::socketsOf()) <= before; })) << "the listener holds " << held - before << " sockets";

    refusing = false;
    const int kept = hostOpens();
    ASSERT_GE(kept, 0);
    ASSERT_TRUE(test::eventually([&] {
        dispatch.runDue(1'000'000);
        return !opened.empty();
    }));
    EXPECT_EQ(opened.size(), 1u) << "refused channels were handed over";
    EXPECT_EQ(screened, std::vector<std::uint16_t>(kCycles + 1, bt::kPSMControl)) << "each channel is screened once, with its PSM";
    close(kept);
}

}  // namespace
}  // namespace morvala::lnx
