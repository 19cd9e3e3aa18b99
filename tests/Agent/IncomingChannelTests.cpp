/*
 * Hands channels from the simulated host straight to the controller, without the notification
 * step, and checks what it adopts, logs and closes. A device is set first, then the control
 * channel opens before the interrupt channel, and with both in place the connection is complete.
 * Part of the work is queued on the simulated dispatch, so the log is read after the queue has
 * been drained.
 */
#include <gtest/gtest.h>

#include "Agent/HIDReport.h"
#include "tests/Agent/ConnectionFixture.h"
#include "tests/Support/KeyboardLink.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using test::Connection;
using test::kSecond;
using test::Lines;

class IncomingChannels : public Connection {
protected:
    // Does not drain the queue, so a caller can look at what the controller does at once, before
    // any deferred work runs.
    std::shared_ptr<sim::SimChannel> open(std::uint16_t psm) {
        auto channel = host->openIncoming(psm);
        controller.processIncommingConnection(channel);
        return channel;
    }
};

TEST_F(IncomingChannels, AdoptsControlThenInterruptAndCompletesOnce) {
    config().setValue(true, "EnableSoundEffects");
    controller.setDevice(phone);
    auto ctl = open(bt::kPSMControl);
    // These checks come before the queue runs: host, channel, delegate and the remembered address
    // are all set within the call itself.
    EXPECT_EQ(controller.service(), host);
    EXPECT_EQ(controller.channelCtl(), ctl);
    EXPECT_EQ(ctl->delegate(), &controller);
    EXPECT_EQ(config().valueForKey("LastConnectedDevice"), Value(test::kPhoneAddress));
    dispatch().runPending();
    auto interrupt = open(bt::kPSMInterrupt);
    dispatch().runPending();

    EXPECT_EQ(takeLog(), (Lines{"Got Incomming Connection: 17", "Completed open of HID Control channel (00-1b-dc-0a-0b-0c)",
                                "Got Incomming Connection: 19", "Completed open of HID Interrupt channel (00-1b-dc-0a-0b-0c)",
                                "Connection establishment complete successfully"}));
    EXPECT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(application.activations, 2);
    EXPECT_TRUE(metricore.events.empty());
    EXPECT_FALSE(controller.busy());

    // A link dropped by the host must bring the controller back to idle without any call from this
    // side.
    host->dropLink();
    dispatch().runPending();
    expectIdle();
}

TEST_F(IncomingChannels, ClosesADuplicateAndKeepsTheRunningConnection) {
    controller.setDevice(phone);
    auto ctl = open(bt::kPSMControl);
    auto interrupt = open(bt::kPSMInterrupt);
    dispatch().runPending();
    // Discards the lines of the first connection, so the comparison below holds those of the
    // duplicates alone.
    takeLog();

    auto secondCtl = open(bt::kPSMControl);
    auto secondInterrupt = open(bt::kPSMInterrupt);
    dispatch().runPending();
    EXPECT_EQ(takeLog(), (Lines{"Got Incomming Connection: 17",
                                "We already have Control channel connection. Closing incomming from 'Pixel 7'.",
                                "Got Incomming Connection: 19",
                                "We already have Interrup channel connection. Closing incomming from 'Pixel 7'."}));
    // A duplicate is closed and must not replace the stored channel: the two pointers still refer
    // to the first pair, which keeps working.
    EXPECT_FALSE(secondCtl->isOpen());
    EXPECT_FALSE(secondInterrupt->isOpen());
    EXPECT_EQ(controller.channelCtl(), ctl);
    EXPECT_EQ(controller.channelInt(), interrupt);
    EXPECT_FALSE(controller.busy());
}

}  // namespace
}  // namespace morvala
