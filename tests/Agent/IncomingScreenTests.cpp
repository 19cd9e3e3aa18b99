// The refusals that need nothing of the main thread happen where a channel arrives, before the
// main queue runs: a storm of such hosts costs a busy main queue nothing.
#include <gtest/gtest.h>

#include "tests/Agent/AgentShellRig.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;

class IncomingScreen : public ::testing::Test, protected test::AgentRig {
protected:
    IncomingScreen() {
        delegate.setupBluetooth();
        takeLog();
    }
};

// Their log lines are those of the same refusal on the main queue.
TEST_F(IncomingScreen, ChannelsRefusedWithoutTheMainThreadAreClosedAsTheyArrive) {
    const Lines notPaired = {"Closing channel from 'Pixel 7' (00-1b-dc-0a-0b-0c): it is not paired with this computer."};
    const struct {
        const char* name;
        bool paired;
        std::uint16_t psm;
        const char* opened;
        Lines why;
    } kCases[] = {
        {"not paired, control", false, bt::kPSMControl, "Incoming HID Control channel opened (00-1b-dc-0a-0b-0c)", notPaired},
        {"not paired, interrupt", false, bt::kPSMInterrupt, "Incoming HID Interrupt channel opened (00-1b-dc-0a-0b-0c)", notPaired},
        {"unknown, interrupt while idle", true, bt::kPSMInterrupt, "Incoming HID Interrupt channel opened (00-1b-dc-0a-0b-0c)",
         {"Strange case: no device"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        host->setPaired(c.paired);
        auto channel = host->openIncoming(c.psm);
        EXPECT_FALSE(channel->isOpen()) << "not closed before the main queue ran";
        Lines expected{c.opened};
        expected.insert(expected.end(), c.why.begin(), c.why.end());
        EXPECT_EQ(takeLog(), expected);
        dispatch().runPending();
        EXPECT_EQ(takeLog(), Lines{}) << "the main queue heard of it";
        EXPECT_FALSE(alertWindow.visible);
    }
}

// What the screen cannot refuse by itself reaches the main queue: a paired peripheral's
// channels, which are left alone, and an unknown host's control channel, which is offered.
TEST_F(IncomingScreen, ChannelsItCannotRefuseByItselfReachTheMainQueue) {
    auto keyboard = bluetooth.addHost("04-0c-ce-00-00-01", "Magic Keyboard", 5);
    auto peripheral = keyboard->openIncoming(bt::kPSMInterrupt);
    auto control = host->openIncoming(bt::kPSMControl);
    EXPECT_EQ(takeLog(), Lines{});
    dispatch().runPending();
    EXPECT_EQ(takeLog(), (Lines{"Incoming HID Interrupt channel opened (04-0c-ce-00-00-01)", "Ignoring peripheral: Magic Keyboard",
                                "Incoming HID Control channel opened (00-1b-dc-0a-0b-0c)"}));
    EXPECT_TRUE(peripheral->isOpen());
    EXPECT_TRUE(alertWindow.visible);
}

class IncomingScreenOfTheAgent : public ::testing::Test, protected test::AgentShellRig {};

// The screen knows the device list as it stands: a host the preferences program adds is
// adopted by its interrupt channel alone, and refused again once it is removed.
TEST_F(IncomingScreenOfTheAgent, FollowsTheDeviceListTheAgentMerges) {
    launch();
    dispatch().runPending();
    storeDevices({deviceEntry("00-1b-dc-0a-0b-0c", "My Phone")});
    takeLog();
    auto interrupt = host->openIncoming(bt::kPSMInterrupt);
    EXPECT_TRUE(interrupt->isOpen()) << "a known host's channel was refused where it arrived";
    dispatch().runPending();
    ASSERT_TRUE(controller.device());
    EXPECT_EQ(controller.device()->address(), "00-1b-dc-0a-0b-0c");
    EXPECT_EQ(controller.channelInt(), interrupt);

    controller.disconnect();
    dispatch().runPending();
    storeDevices({});
    takeLog();
    auto again = host->openIncoming(bt::kPSMInterrupt);
    EXPECT_FALSE(again->isOpen()) << "a host taken off the list is still known to the screen";
    EXPECT_EQ(takeLog(), (Lines{"Incoming HID Interrupt channel opened (00-1b-dc-0a-0b-0c)", "Strange case: no device"}));
}

}  // namespace
}  // namespace morvala
