// The L2CAP channel of the BlueZ adapter over a local SEQPACKET pair, which keeps packet bounds
// as L2CAP does: the other end of the pair stands for the remote host.
#include "Platform/Linux/BlueZ/BlueZChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Platform/Linux/Process/ThreadDispatch.h"

namespace morvala::lnx {
namespace {

// What the delegate heard, in order: "open 0", "data 0102", "closed".
struct RecordingDelegate final : bt::ChannelDelegate {
    void l2capChannelOpenComplete(bt::L2CAPChannel&, bt::Status status) override { heard.push_back("open " + std::to_string(status)); }
    void l2capChannelClosed(bt::L2CAPChannel&) override { heard.push_back("closed"); }
    void l2capChannelData(bt::L2CAPChannel&, const std::uint8_t* data, std::size_t length) override {
        // The prefix stands even when the length is 0, so an empty frame is recorded as "data "
        // and can be told from no frame.
        std::string hex = "data ";
        for (std::size_t i = 0; i < length; ++i) {
            // Two hex digits and the terminating zero.
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02x", data[i]);
            hex += byte;
        }
        heard.push_back(hex);
    }
    std::vector<std::string> heard;
};

class BlueZChannelTest : public testing::Test {
protected:
    void SetUp() override {
        // The channel gets the first end, the test keeps the second. If no pair can be made, the
        // assertion leaves SetUp and the test body is skipped, but TearDown still runs: channel is
        // then null and remote is -1, and it has to cope with both.
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        remote = pair[1];
        channel = BlueZChannel::start(dispatch, pair[0], bt::kPSMControl, true, nullptr);
    }
    // The reader thread posts to the dispatch until the channel ends: end it while both live.
    void TearDown() override {
        // Shows when the last owner has let go. Dropping the test's own pointer is not enough, as
        // the reader holds the channel too; turning the queue lets its last tasks run. A channel
        // that is already null gives a weak pointer that has expired from the start.
        std::weak_ptr<BlueZChannel> weak = channel;
        if (channel) channel->closeChannel();
        channel.reset();
        // Tests that close the remote end themselves set it to -1; closing the same number twice
        // could hit a descriptor opened since.
        if (remote >= 0) close(remote);
        for (int i = 0; i < 500 && !weak.expired(); ++i) dispatch.runDue(milliseconds(10));
        EXPECT_TRUE(weak.expired());
    }

    // Runs main-queue tasks until the delegate heard this many things, for at most five seconds.
    void runUntilHeard(const RecordingDelegate& listener, std::size_t count) {
        // Running out of turns fails nothing here: the caller's comparison of heard shows what is
        // missing.
        for (int i = 0; i < 500 && listener.heard.size() < count; ++i) dispatch.runDue(milliseconds(10));
    }
    // For stretches without a count to wait for, above all to show that nothing more is heard.
    void runFor(std::uint64_t nanoseconds) {
        const auto until = dispatch.now() + nanoseconds;
        while (dispatch.now() < until) dispatch.runDue(milliseconds(5));
    }
    void remoteSends(std::vector<std::uint8_t> bytes) { ASSERT_EQ(send(remote, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }
    // Takes one packet a call and waits if none is there. An empty packet, the end of the channel
    // and an error all give an empty result, so it shows a close only where no empty packet was
    // sent.
    std::vector<std::uint8_t> remoteReceives() {
        std::vector<std::uint8_t> bytes(64);
        const ssize_t got = recv(remote, bytes.data(), bytes.size(), 0);
        bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return bytes;
    }

    ThreadDispatch dispatch;
    // Before the channel, so that they outlive its last callbacks.
    RecordingDelegate delegate;
    RecordingDelegate second;
    int remote = -1;
    std::shared_ptr<BlueZChannel> channel;
};

TEST_F(BlueZChannelTest, WhatArrivesBeforeTheFirstDelegateFollowsItsOpenCompletionInOrder) {
    remoteSends({0x71});
    remoteSends({0x52, 0x01});
    // Gives the reader time to take both frames while there is no delegate; they must be kept and
    // told after the open completion.
    runFor(milliseconds(100));
    channel->setDelegate(&delegate);
    runUntilHeard(delegate, 3);
    EXPECT_EQ(delegate.heard, (std::vector<std::string>{"open 0", "data 71", "data 5201"}));
}

TEST_F(BlueZChannelTest, ACloseThatNoDelegateHeardGoesToTheNextOneOnce) {
    channel->setDelegate(&delegate);
    runUntilHeard(delegate, 1);
    // From here nobody listens, so the close has to be kept for the next delegate.
    channel->setDelegate(nullptr);
    close(remote);
    remote = -1;
    runFor(milliseconds(200));
    EXPECT_EQ(delegate.heard, std::vector<std::string>{"open 0"});
    channel->setDelegate(&second);
    runUntilHeard(second, 1);
    // Setting a delegate again must not tell the close anew.
    channel->setDelegate(&second);
    runFor(milliseconds(100));
    EXPECT_EQ(second.heard, std::vector<std::string>{"closed"}) << "the open completion went to the first delegate, and the close is told once";
}

TEST_F(BlueZChannelTest, ClosingReportsTheCloseOnceAndEndsTheRemoteSide) {
    channel->setDelegate(&delegate);
    runUntilHeard(delegate, 1);
    EXPECT_EQ(channel->closeChannel(), bt::kSuccess);
    // A second close succeeds too but adds no second "closed"; the extra running time below would
    // let one show.
    EXPECT_EQ(channel->closeChannel(), bt::kSuccess);
    runUntilHeard(delegate, 2);
    runFor(milliseconds(100));
    EXPECT_EQ(delegate.heard, (std::vector<std::string>{"open 0", "closed"}));
    EXPECT_TRUE(remoteReceives().empty()) << "the remote side sees the end of the channel";
    const std::uint8_t report[10] = {0xA1, 0x01};
    EXPECT_NE(channel->writeAsync(report, sizeof report, nullptr), bt::kSuccess) << "a closed channel takes no more reports";
}

// An empty frame is a message of its own (HID hosts send them on the control channel); only the
// remote side's hang-up ends the channel.
TEST_F(BlueZChannelTest, AnEmptyFrameIsAMessageNotTheEndOfTheChannel) {
    channel->setDelegate(&delegate);
    runUntilHeard(delegate, 1);
    // recv() returns 0 for an empty packet just as it does after a hang-up, so the byte count
    // alone cannot tell the two apart.
    remoteSends({});
    remoteSends({0x71});
    runUntilHeard(delegate, 3);
    EXPECT_EQ(delegate.heard, (std::vector<std::string>{"open 0", "data ", "data 71"}));
    close(remote);
    remote = -1;
    runUntilHeard(delegate, 4);
    EXPECT_EQ(delegate.heard.back(), "closed");
}

TEST_F(BlueZChannelTest, WritesReachTheRemoteHostWholeAndInOrder) {
    const std::uint8_t handshake = 0x00;
    const std::uint8_t report[10] = {0xA1, 0x01, 0x02, 0x00, 0x04};
    ASSERT_EQ(channel->writeSync(&handshake, 1), bt::kSuccess);
    ASSERT_EQ(channel->writeAsync(report, sizeof report, nullptr), bt::kSuccess);
    // Two separate reads show that the frames were not joined; the second waits if the
    // asynchronous write is still on its way.
    EXPECT_EQ(remoteReceives(), std::vector<std::uint8_t>{0x00});
    EXPECT_EQ(remoteReceives(), std::vector<std::uint8_t>(report, report + sizeof report));
}

TEST_F(BlueZChannelTest, AChannelItsOwnersLetGoStaysOpenForTheRemoteSide) {
    std::weak_ptr<BlueZChannel> weak = channel;
    channel.reset();
    runFor(milliseconds(50));
    EXPECT_FALSE(weak.expired()) << "the reader keeps the channel until the remote side ends it";
    remoteSends({0x01});
    close(remote);
    remote = -1;
    // The channel is let go some time after the hang-up, so the test keeps turning the queue
    // instead of checking once.
    for (int i = 0; i < 500 && !weak.expired(); ++i) dispatch.runDue(milliseconds(10));
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace morvala::lnx
