#include <gtest/gtest.h>

#include <algorithm>

#include "Agent/HIDReport.h"
#include "Foundation/HotKeyDictionary.h"
#include "Platform/Sim/SimHotKeys.h"
#include "tests/Agent/ConnectionFixture.h"
#include "tests/Support/KeyboardLink.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using test::Connection;
using test::kSecond;
using test::Lines;

// Keeps repeated values, because the number of notices matters as much as the final state.
// Registration must ask for the new value, since that is what is read here.
class BusyRecorder final : public Observer {
public:
    void observeValueForKeyPath(const std::string& keyPath, const Observable&, const Change& change) override {
        if (keyPath == "busy") values.push_back(change.newValue.boolValue());
        if (keyPath == "device") devices.push_back(change.newValue.isNil() ? "none" : "set");
    }
    std::vector<bool> values;
    std::vector<std::string> devices;
};

TEST_F(Connection, OpensControlThenInterruptOneSecondAfterConnect) {
    config().setValue(true, "EnableSoundEffects");
    const std::uint64_t start = dispatch().now();
    controller.setDevice(phone);
    controller.connect();

    EXPECT_EQ(takeLog(), Lines{"Connecting to 'My Phone' ('00-1b-dc-0a-0b-0c')"});
    // The address is stored when connecting starts, before it is known whether the phone answers.
    EXPECT_EQ(config().valueForKey("LastConnectedDevice"), Value(test::kPhoneAddress));
    EXPECT_EQ(application.activations, 1);
    EXPECT_EQ(controller.service(), host);
    EXPECT_TRUE(controller.busy());

    // One tick short of the second nothing has opened; the next tick opens control and interrupt
    // in the same step.
    dispatch().advance(kSecond - 1);
    EXPECT_TRUE(host->openAttempts().empty());
    dispatch().advance(1);
    EXPECT_EQ(host->openAttempts(), (std::vector<std::uint16_t>{bt::kPSMControl, bt::kPSMInterrupt}));
    EXPECT_EQ(controller.channelCtl(), host->channel(bt::kPSMControl));
    EXPECT_EQ(controller.channelInt(), host->channel(bt::kPSMInterrupt));
    EXPECT_FALSE(controller.busy());

    dispatch().runPending();
    // Both opens complete after both channels are set; the connection is announced once.
    EXPECT_EQ(takeLog(), (Lines{"Completed open of HID Control channel (00-1b-dc-0a-0b-0c)",
                                "Connection establishment complete successfully",
                                "Completed open of HID Interrupt channel (00-1b-dc-0a-0b-0c)"}));
    // Two completions, one click: the sound belongs to the announcement. The clock still stands at
    // start plus one second when it plays.
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0].name, "Click.wav");
    EXPECT_EQ(sound.played[0].time, start + kSecond);
}

TEST_F(Connection, EveryNewConnectionIsAnnouncedAgain) {
    config().setValue(true, "EnableSoundEffects");
    // The second round fails if a teardown leaves the connection marked as announced: the count
    // would then stay at 1.
    for (int round = 0; round < 2; ++round) {
        connectPhone();
        controller.disconnect();
        dispatch().runPending();
        expectIdle();
    }
    const Lines lines = takeLog();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Connection establishment complete successfully"), 2);
    EXPECT_EQ(sound.played.size(), 2u);
}

TEST_F(Connection, PlaysNoSoundWithoutSoundEffects) {
    connectPhone();
    EXPECT_TRUE(sound.played.empty());
}

TEST_F(Connection, NotifiesBusyObserversOnEveryPropertyChange) {
    BusyRecorder recorder;
    controller.addObserver(recorder, "busy", ObservingOptionNew);
    controller.addObserver(recorder, "device", ObservingOptionNew);
    // Busy means that some but not all of device, service and the two channels are set. While
    // connecting, the number set runs 1, 2, 3, 4, so the last value alone is false; teardown runs
    // 3, 2, 1, 0 and ends the same way.
    connectPhone();
    // device, service, interrupt, control.
    EXPECT_EQ(recorder.values, (std::vector<bool>{true, true, true, false}));
    window.key = false;
    controller.windowDidResignKey();
    dispatch().runPending();
    // interrupt, control, service, device.
    EXPECT_EQ(recorder.values, (std::vector<bool>{true, true, true, false, true, true, true, false}));
    EXPECT_EQ(recorder.devices, (std::vector<std::string>{"set", "none"}));
    // The recorder is local while the controller belongs to the fixture, so it must be
    // unregistered before it goes out of scope.
    controller.removeObserver(recorder, "busy");
    controller.removeObserver(recorder, "device");
}

TEST_F(Connection, TypingReachesTheInterruptChannel) {
    connectPhone();
    controller.processEvent(test::keyDown(0x00));
    controller.processEvent(test::keyUp(0x00));
    // Key code 0x00 becomes 0x04 in the fifth byte of a ten-byte report; releasing it sends the
    // same report with a zero there.
    EXPECT_EQ(host->writesOn(bt::kPSMInterrupt),
              (std::vector<Data>{{0xA1, 0x01, 0x00, 0x00, 0x04, 0, 0, 0, 0, 0}, {0xA1, 0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0}}));
}

TEST_F(Connection, FocusLossTearsDownInterruptControlLinkDeviceInOrder) {
    connectPhone();
    takeLog();
    window.key = false;
    controller.windowDidResignKey();
    // Only the first step runs inside the call. The later ones wait for the close notice of the
    // channel before, which the queue delivers.
    EXPECT_EQ(takeLog(), (Lines{"Window resigned key status. Hiding window and shutting down in a second...", "Closing INT channel."}));
    dispatch().runPending();

    EXPECT_EQ(takeLog(), (Lines{"HID Interrupt channel closed", "Closing CTL channel.", "HID Control channel closed",
                                "Closing Device connection.", "Device connection closed."}));
    expectIdle();
    EXPECT_EQ(host->closeConnectionCalls(), 1);
    EXPECT_FALSE(host->isConnected());
    // With its delegate cleared, a channel that the host still holds cannot call back into the
    // controller.
    for (const auto& channel : host->channels()) EXPECT_EQ(channel->delegate(), nullptr);
}

TEST_F(Connection, ClosesTheLinkOffTheMainQueue) {
    connectPhone();
    // With both channels taken away by hand, disconnect() has no channel close to wait for and
    // goes on to the link.
    controller.setChannelInt(nullptr);
    controller.setChannelCtl(nullptr);
    controller.disconnect();
    EXPECT_EQ(host->closeConnectionCalls(), 0) << "the blocking close waits for the background queue";
    dispatch().runPending();
    EXPECT_EQ(host->closeConnectionCalls(), 1);
    expectIdle();
}

TEST_F(Connection, FocusLossWhileHiddenDoesNothing) {
    connectPhone();
    takeLog();
    // The handler acts only for a visible window, so open channels alone do not start a teardown.
    window.visible = false;
    controller.windowDidResignKey();
    dispatch().runPending();
    EXPECT_EQ(takeLog(), Lines{});
    EXPECT_NE(controller.channelInt(), nullptr);
}

TEST_F(Connection, RemoteCloseOrLinkDropRunsTheSameChain) {
    // The side that closes first only changes the order of the first steps: the controller closes
    // whichever channel is left, then turns to the link. The cases share the fixture's rig, so
    // each must end idle for the next to connect.
    const struct {
        const char* name;
        void (*act)(sim::SimRemoteHost&);
        Lines lines;
    } kCases[] = {
        {"interrupt closed", [](sim::SimRemoteHost& h) { h.channel(bt::kPSMInterrupt)->remoteClose(); },
         {"HID Interrupt channel closed", "Closing CTL channel.", "HID Control channel closed", "Closing Device connection.",
          "Device connection closed."}},
        {"control closed", [](sim::SimRemoteHost& h) { h.channel(bt::kPSMControl)->remoteClose(); },
         {"HID Control channel closed", "Closing INT channel.", "HID Interrupt channel closed", "Closing Device connection.",
          "Device connection closed."}},
        // The link is down before its channels report; its notification comes after the end.
        {"link dropped", [](sim::SimRemoteHost& h) { h.dropLink(); },
         {"HID Control channel closed", "Closing INT channel.", "HID Interrupt channel closed", "Closing Device connection."}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        connectPhone();
        takeLog();
        c.act(*host);
        dispatch().runPending();
        EXPECT_EQ(takeLog(), c.lines);
        expectIdle();
    }
}

TEST_F(Connection, ClosesALinkThatIsAlreadyUpBeforeOpening) {
    host->setConnected(true);
    controller.setDevice(phone);
    controller.connect();
    // Unlike a disconnect, this close happens inside connect() itself, as the count of 1 before
    // the queue runs shows. The open still waits its full second.
    EXPECT_EQ(takeLog(), (Lines{"Connecting to 'My Phone' ('00-1b-dc-0a-0b-0c')", "Closing previously connected device"}));
    EXPECT_EQ(host->closeConnectionCalls(), 1);
    EXPECT_TRUE(host->openAttempts().empty());
    dispatch().advance(kSecond);
    dispatch().runPending();
    EXPECT_EQ(host->openAttempts(), (std::vector<std::uint16_t>{bt::kPSMControl, bt::kPSMInterrupt}));
    EXPECT_FALSE(controller.busy());
    // The end of the old link must not be taken for the end of the new connection.
    EXPECT_NE(controller.device(), nullptr);
}

// Before the channels open there is no link whose close could continue the chain.
TEST_F(Connection, LeavingWithinTheFirstSecondEndsTheConnectionAndOpensNothing) {
    controller.setDevice(phone);
    controller.connect();
    takeLog();
    // Half the second has passed: device and service are set but no channel is, so leaving
    // finishes inside the call, with no queue to run.
    dispatch().advance(kSecond / 2);
    controller.windowDidResignKey();
    EXPECT_EQ(takeLog(), (Lines{"Window resigned key status. Hiding window and shutting down in a second...",
                                "Closing Device connection."}));
    expectIdle();
    // Goes past the moment at which the open was due, 1.0 s after connect(), to 1.5 s.
    dispatch().advance(kSecond);
    EXPECT_TRUE(host->openAttempts().empty());
    expectIdle();
}

// The host's link is up again within the second (a host that reconnects at once): the user's
// disconnect closes it, and the pending open is cancelled with the rest.
TEST_F(Connection, ADisconnectWithinTheFirstSecondWhileTheLinkIsUpCancelsThePendingOpen) {
    host->setConnected(true);
    controller.setDevice(phone);
    controller.connect();
    // connect() has closed the link that was up at first; this raises it again, so the disconnect
    // finds a link to close.
    host->setConnected(true);
    dispatch().advance(kSecond / 2);
    takeLog();
    controller.disconnect();
    dispatch().runPending();
    EXPECT_EQ(takeLog(), Lines{"Closing Device connection."});
    expectIdle();
    EXPECT_FALSE(host->isConnected()) << "the link was closed";

    dispatch().advance(kSecond);
    dispatch().runPending();
    EXPECT_TRUE(host->openAttempts().empty());
    EXPECT_TRUE(takeLog().empty()) << "no connection is established";
    expectIdle();
}

TEST_F(Connection, AConnectWithinTheSecondAfterAQuickTeardownOpensOneSetOfChannels) {
    controller.setDevice(phone);
    controller.connect();
    dispatch().advance(kSecond / 2);
    controller.windowDidResignKey();
    expectIdle();
    controller.setDevice(phone);
    controller.connect();

    // The first connect() was at 0 and the second at 0.5 s. At 1.0 s the first open would be due
    // and must do nothing; at 1.5 s the second one opens.
    dispatch().advance(kSecond / 2);
    EXPECT_TRUE(host->openAttempts().empty()) << "the first connect's open is void";
    dispatch().advance(kSecond / 2);
    dispatch().runPending();
    EXPECT_EQ(host->openAttempts(), (std::vector<std::uint16_t>{bt::kPSMControl, bt::kPSMInterrupt}));
    ASSERT_EQ(host->channels().size(), 2u);
    EXPECT_EQ(controller.channelCtl(), host->channel(bt::kPSMControl));
    EXPECT_EQ(controller.channelInt(), host->channel(bt::kPSMInterrupt));
    EXPECT_FALSE(controller.busy());
}

// The host's link comes back by itself, and connecting to it closes that link first: a
// registration left from the earlier connection would take that close for the new one's end.
TEST_F(Connection, AConnectionThatEndedWithoutItsLinkNotificationLeavesNoRegistration) {
    const struct {
        const char* name;
        void (*end)(test::ConnectionRig&);
    } kCases[] = {
        {"link down before teardown",
         [](test::ConnectionRig& rig) {
             rig.controller.setDevice(rig.phone);
             rig.controller.connect();
             rig.dispatch().advance(kSecond);
             rig.dispatch().runPending();
             rig.host->setConnected(false);  // gone without a word
             rig.controller.windowDidResignKey();
             rig.dispatch().runPending();
         }},
        {"failed open",
         [](test::ConnectionRig& rig) {
             rig.host->failOpen(bt::kPSMControl, static_cast<bt::Status>(0xE00002BC));
             rig.controller.setDevice(rig.phone);
             rig.controller.connect();
             rig.dispatch().advance(kSecond);
             rig.dispatch().runPending();
             // Lets the second attempt succeed, so that only a leftover registration could end it.
             rig.host->clearOpenFailures();
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test::ConnectionRig rig;
        c.end(rig);
        ASSERT_EQ(rig.controller.device(), nullptr);
        ASSERT_EQ(rig.controller.service(), nullptr);

        rig.host->setConnected(true);
        rig.controller.setDevice(rig.phone);
        rig.controller.connect();
        // Delivers the notice of the close made by connect() while the new open is still a second
        // away. A leftover registration would clear the device here, and the checks below would
        // fail.
        rig.dispatch().runPending();
        rig.dispatch().advance(kSecond);
        rig.dispatch().runPending();
        EXPECT_EQ(rig.controller.device(), rig.phone);
        EXPECT_NE(rig.controller.channelInt(), nullptr);
        EXPECT_FALSE(rig.controller.busy());
    }
}

TEST_F(Connection, AnAddressTheStackCannotParseLeavesTheControllerIdle) {
    controller.setDevice(makeDevice("00-1b-dc-0a-0b", "Old Phone", "phone"));
    controller.connect();
    EXPECT_EQ(takeLog(), (Lines{"Connecting to 'Old Phone' ('00-1b-dc-0a-0b')",
                                "Cannot connect to 'Old Phone': '00-1b-dc-0a-0b' is not a Bluetooth address"}));
    expectIdle();
    dispatch().advance(kSecond);
    dispatch().runPending();
    expectIdle();
    // A valid address activates the application as soon as connect() runs; here the attempt ends
    // before that.
    EXPECT_EQ(application.activations, 0);
}

TEST_F(Connection, AFailedOpenTearsDownToIdleWithoutAnAlert) {
    // Control is tried first, so its failure leaves one attempt and interrupt is never tried. When
    // interrupt fails, control is already open and has to be closed, which logs the extra line; so
    // does a failed open that still hands out a channel object.
    const struct {
        const char* name;
        std::uint16_t failingPSM;
        bool handsOutChannel;
        std::vector<std::uint16_t> attempts;
        Lines lines;
    } kCases[] = {
        {"control fails", bt::kPSMControl, false, {bt::kPSMControl}, {"Failed to connect to My Phone (0xe00002bc)"}},
        {"control fails with a channel object", bt::kPSMControl, true, {bt::kPSMControl},
         {"Failed to connect to My Phone (0xe00002bc)", "Unknown channel closed"}},
        {"interrupt fails", bt::kPSMInterrupt, false, {bt::kPSMControl, bt::kPSMInterrupt},
         {"Failed to connect to My Phone (0xe00002bc)", "Unknown channel closed"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test::ConnectionRig rig;
        rig.window.key = false;
        rig.host->failOpen(c.failingPSM, static_cast<bt::Status>(0xE00002BC), c.handsOutChannel);
        rig.controller.setDevice(rig.phone);
        rig.controller.connect();
        rig.takeLog();
        rig.dispatch().advance(kSecond);
        rig.dispatch().runPending();
        EXPECT_EQ(rig.host->openAttempts(), c.attempts);
        EXPECT_EQ(rig.takeLog(), c.lines);
        EXPECT_EQ(rig.controller.device(), nullptr);
        EXPECT_EQ(rig.controller.service(), nullptr);
        EXPECT_FALSE(rig.controller.busy());
        // Covers the control channel that opened before interrupt failed: no channel may stay open
        // behind an idle controller.
        for (const auto& channel : rig.host->channels()) EXPECT_FALSE(channel->isOpen());
        ASSERT_EQ(rig.userNotifications.delivered.size(), 1u) << "the user is told, in a notification";
        EXPECT_TRUE(rig.alerts.shown.empty());
    }
}

// The user hears why, in one sentence with the device's name; the desktop shows it beside their
// work, or, without a notification service, an alert does.
TEST_F(Connection, AFailedConnectionTellsTheUserWhyWithTheDevicesName) {
    // The first five statuses have a sentence of their own; the last row is one without and gets
    // the general sentence with its number in hexadecimal.
    const struct {
        bt::Status status;
        const char* sentence;
    } kCases[] = {
        {bt::kIOReturnTimeout, "“My Phone” does not answer: it is out of range or its Bluetooth is off."},
        {bt::kIOReturnNoDevice, "“My Phone” cannot be found: it is out of range or switched off."},
        {bt::kIOReturnNotPermitted, "“My Phone” refused the connection: pair it with this computer first."},
        {bt::kIOReturnNotOpen, "“My Phone” refused the keyboard: it is not paired with this computer or takes no keyboard."},
        {bt::kIOReturnNotReady, "Cannot connect to “My Phone”: this computer's Bluetooth is off."},
        {bt::kIOReturnError, "Cannot connect to “My Phone” (error 0xe00002bc)."},
    };
    for (const auto& c : kCases) {
        for (const bool serviceRuns : {true, false}) {
            SCOPED_TRACE(std::string(c.sentence) + (serviceRuns ? " (notification)" : " (alert)"));
            test::ConnectionRig rig;
            // Decides where the sentence goes: a running service gets one notification and no
            // alert, a stopped one leads to one alert with the same title and text.
            rig.userNotifications.serviceRuns = serviceRuns;
            rig.host->failOpen(bt::kPSMControl, c.status);
            rig.controller.setDevice(rig.phone);
            rig.controller.connect();
            rig.dispatch().advance(kSecond);
            rig.dispatch().runPending();
            if (serviceRuns) {
                ASSERT_EQ(rig.userNotifications.delivered.size(), 1u);
                EXPECT_EQ(rig.userNotifications.delivered[0].title, "Could not connect");
                EXPECT_EQ(rig.userNotifications.delivered[0].informativeText, c.sentence);
                EXPECT_TRUE(rig.alerts.shown.empty());
            } else {
                ASSERT_EQ(rig.alerts.shown.size(), 1u);
                EXPECT_EQ(rig.alerts.shown[0].messageText, "Could not connect");
                EXPECT_EQ(rig.alerts.shown[0].informativeText, c.sentence);
            }
            EXPECT_EQ(rig.controller.device(), nullptr);
        }
    }
}

TEST_F(Connection, AConnectionThatSucceedsOrIsEndedByTheUserTellsNothing) {
    controller.setDevice(phone);
    controller.connect();
    dispatch().advance(kSecond);
    dispatch().runPending();
    // Without a finished connection the empty lists below would prove nothing.
    ASSERT_FALSE(controller.busy());
    controller.disconnect();
    dispatch().runPending();
    EXPECT_TRUE(userNotifications.delivered.empty());
    EXPECT_TRUE(alerts.shown.empty());
}

// A host out of reach gets no link, so the failed attempt's disconnect registration never fires.
TEST_F(Connection, AFailedAttemptsLinkCannotEndALaterConnection) {
    host->failOpen(bt::kPSMControl, static_cast<bt::Status>(0xE00002BC));
    controller.setDevice(phone);
    controller.connect();
    dispatch().advance(kSecond);
    dispatch().runPending();
    ASSERT_EQ(controller.device(), nullptr);

    auto tablet = bluetooth.addHost("a4-83-e7-11-22-33", "Galaxy Tab S8");
    controller.setDevice(makeDevice("a4-83-e7-11-22-33", "Tablet", "tablet"));
    controller.connect();
    dispatch().advance(kSecond);
    dispatch().runPending();
    ASSERT_FALSE(controller.busy());
    takeLog();

    // The phone comes in reach, its channel is refused, and it goes again.
    controller.processIncommingConnection(host->openIncoming(bt::kPSMControl));
    // If the failed attempt's registration still acted, the end of the phone's link would tear
    // down the tablet's connection, which the next checks find whole. The 17 in the log is the
    // control channel's number.
    host->dropLink();
    dispatch().runPending();
    EXPECT_EQ(takeLog(), (Lines{"Got Incomming Connection: 17",
                                "Closing channel from 'Pixel 7' (00-1b-dc-0a-0b-0c): it is not the connected device."}));
    EXPECT_EQ(controller.service(), tablet);
    EXPECT_EQ(controller.channelInt(), tablet->channel(bt::kPSMInterrupt));
    EXPECT_FALSE(controller.busy());

    // Losing the tablet's own link does end the connection, so the phone's link was told apart and
    // not merely ignored.
    tablet->dropLink();
    dispatch().runPending();
    EXPECT_EQ(takeLog(), (Lines{"HID Control channel closed", "Closing INT channel.", "HID Interrupt channel closed",
                                "Closing Device connection."}));
    expectIdle();
}

TEST_F(Connection, AFailedOpenCompletionStartsTheTeardown) {
    host->completeOpenWith(bt::kPSMInterrupt, 0x2C0);
    controller.setDevice(phone);
    controller.connect();
    takeLog();
    dispatch().advance(kSecond);
    dispatch().runPending();
    EXPECT_EQ(takeLog(), (Lines{"Completed open of HID Control channel (00-1b-dc-0a-0b-0c)", "Connection establishment complete successfully",
                                "Failed to open of HID Interrupt channel (00-1b-dc-0a-0b-0c)", "Connection establishment failed with 0x2c0",
                                "Closing INT channel.", "HID Interrupt channel closed", "Closing CTL channel.", "HID Control channel closed",
                                "Closing Device connection.", "Device connection closed."}));
    expectIdle();
}

TEST_F(Connection, ACompletedOpenWithoutKeyFocusDisconnectsAfterTheCallbackAndStillClicks) {
    config().setValue(true, "EnableSoundEffects");
    window.key = false;
    controller.setDevice(phone);
    controller.connect();
    takeLog();
    dispatch().advance(kSecond);
    dispatch().runPending();
    // The disconnect is deferred until after the interrupt channel's callback.
    EXPECT_EQ(takeLog(), (Lines{"Completed open of HID Control channel (00-1b-dc-0a-0b-0c)", "Connection establishment complete successfully",
                                "Window is not key any more. Disconnecting...",
                                "Completed open of HID Interrupt channel (00-1b-dc-0a-0b-0c)", "Closing INT channel.",
                                "HID Interrupt channel closed", "Closing CTL channel.", "HID Control channel closed",
                                "Closing Device connection.", "Device connection closed."}));
    EXPECT_EQ(sound.played.size(), 1u);
    expectIdle();
}

// Without the setting a full round of connecting and leaving goes unreported; the second round,
// after it is set, reports one event for each.
TEST_F(Connection, SendsUsageEventsOnlyWhenAsked) {
    connectPhone();
    controller.windowDidResignKey();
    dispatch().runPending();
    EXPECT_TRUE(metricore.events.empty()) << "\"UseMetricore\" is not set";

    config().setValue(true, "UseMetricore");
    connectPhone();
    controller.windowDidResignKey();
    dispatch().runPending();
    using Event = std::pair<std::string, std::string>;
    // Each pair is the event and the device's type; the title and address are not sent.
    EXPECT_EQ(metricore.events, (std::vector<Event>{{"connect", "phone"}, {"disconnect", "phone"}}));
}

TEST_F(Connection, DisconnectWhenIdleOnlyClearsTheModifiers) {
    auto link = host->openIncoming(bt::kPSMInterrupt);  // a channel to type a modifier into
    dispatch().runPending();
    // Sets the channel with no device or service, so that Shift can be typed although the
    // controller has no connection to end.
    controller.setChannelInt(link);
    controller.processEvent(test::flagsChanged(test::kShiftFlags));
    ASSERT_EQ(controller.modifiers(), 0x02);
    controller.setChannelInt(nullptr);
    takeLog();

    controller.disconnect();
    EXPECT_EQ(controller.modifiers(), 0x00);
    EXPECT_EQ(takeLog(), Lines{});
    // Neither the host's link nor the channel it opened belongs to the controller any more, so
    // neither may be closed.
    EXPECT_EQ(host->closeConnectionCalls(), 0);
    EXPECT_EQ(link->closeCalls(), 0);
    expectIdle();
}

TEST_F(Connection, HoldsTheAlternativeHotKeysOnlyWhileConnecting) {
    sim::SimHotKeys& center = hotKeys;
    Value paste = Value::dictionary();
    paste.set("action", "PasteHotkey");
    paste.set("title", "Paste");
    paste.set("dictionary", makeHotKeyDictionary({mac_key::kV, modifier_flags::kCommand | modifier_flags::kOption, "v"}));
    paste.set("data", 0);
    // Stored before connecting, so that the connection finds one hot key to register.
    config().setValue(Value(Array{paste}), "altHotKeys");

    connectPhone();
    EXPECT_EQ(center.registeredIdentifiers(), std::vector<std::string>{"PasteHotkey"});
    controller.windowDidResignKey();
    // The queue has not run yet, so the channels are still closing while the key combination is
    // already free again.
    EXPECT_TRUE(center.registeredIdentifiers().empty()) << "the first teardown step lets them go";
    dispatch().runPending();
    EXPECT_TRUE(controller.registeredAltHotkeys().empty());
}

// Each death test runs its block in a child process, so the rig is built in there and the suite
// survives. The expected text is matched against standard error, so the captured log's sink is
// removed first to let the message through.
TEST(ConnectionAssertion, ConnectWithoutADeviceStopsTheAgent) {
    EXPECT_DEATH(
        {
            test::ConnectionRig rig;
            Log::setSink({});
            rig.controller.connect();
        },
        "self.device != nil");
    // An incoming channel needs a device to be compared with, so without one it stops the agent
    // just as an outgoing connection does.
    EXPECT_DEATH(
        {
            test::ConnectionRig rig;
            Log::setSink({});
            rig.controller.processIncommingConnection(rig.host->openIncoming(bt::kPSMControl));
        },
        "self.device != nil");
}

}  // namespace
}  // namespace morvala
