/*
 * Follows an incoming channel from the simulated host through the delegate to its outcome.
 * Depending on direction, kind of host, pairing and the device list, the channel is left alone,
 * closed, adopted by the controller or shown in a prompt. Accepting adds a device and sends the
 * channel through the same path again, now as one from a known host; ignoring changes nothing.
 * Bluetooth must be set up before a host opens a channel, queued work must run before the outcome
 * is checked, and timers fire when the simulated clock is advanced. The last tests cover how a
 * device type is guessed from a host's name.
 */
#include <gtest/gtest.h>

#include "Foundation/HotKeyDictionary.h"
#include "Foundation/PropertyList.h"
#include "tests/Agent/AgentRig.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;
constexpr const char* kTabletAddress = "a4-83-e7-11-22-33";

Value combination() { return makeHotKeyDictionary({mac_key::kV, modifier_flags::kCommand | modifier_flags::kOption, "v"}); }

class IncomingConnection : public ::testing::Test, protected test::AgentRig {
protected:
    // The registration must exist before a host opens a channel. Its own log lines are dropped so
    // that each test starts with an empty log.
    IncomingConnection() {
        delegate.setupBluetooth();
        takeLog();
    }
    // The host opens a channel; the registration delivers it.
    std::shared_ptr<sim::SimChannel> hostOpens(sim::SimRemoteHost& remote, std::uint16_t psm) {
        auto channel = remote.openIncoming(psm);
        // Runs whatever the opening has queued, so the caller sees the settled outcome.
        dispatch().runPending();
        return channel;
    }
    // Tests that leave this out treat the phone as an unknown host. The entry stays in the list
    // for the rest of the test.
    void knowPhone() { devicesController.addObject(phone); }
    // Connected to the tablet, which the list knows.
    std::shared_ptr<sim::SimRemoteHost> connectTablet() {
        auto remote = bluetooth.addHost(kTabletAddress, "Galaxy Tab S8");
        devicesController.addObject(makeDevice(kTabletAddress, "Tablet", "tablet"));
        hostOpens(*remote, bt::kPSMControl);
        hostOpens(*remote, bt::kPSMInterrupt);
        // EXPECT instead of ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns one.
        EXPECT_FALSE(controller.busy());
        takeLog();
        return remote;
    }
};

TEST_F(IncomingConnection, AKnownHostIsAdoptedWithoutAsking) {
    knowPhone();
    auto ctl = hostOpens(*host, bt::kPSMControl);
    auto interrupt = hostOpens(*host, bt::kPSMInterrupt);
    EXPECT_FALSE(alertWindow.visible);
    EXPECT_EQ(controller.device(), phone);
    EXPECT_EQ(controller.channelCtl(), ctl);
    EXPECT_EQ(controller.channelInt(), interrupt);
    EXPECT_FALSE(controller.busy());
    const Lines lines = takeLog();
    // Stops here on an empty log, since front() and back() would be undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Incoming HID Control channel opened (00-1b-dc-0a-0b-0c)");
    EXPECT_EQ(lines.back(), "Connection establishment complete successfully");
}

TEST_F(IncomingConnection, FindsTheKnownHostWhateverTheLetterCase) {
    devicesController.addObject(makeDevice("00-1B-DC-0A-0B-0C", "My Phone", "phone"));
    hostOpens(*host, bt::kPSMControl);
    // Comparing with the list's own entry shows that the stored device was found, not that a
    // second one was made for the lower-case address.
    EXPECT_EQ(controller.device(), devicesController.devices()[0]);
}

TEST_F(IncomingConnection, APeripheralIsLeftAloneKnownOrNot) {
    auto keyboard = bluetooth.addHost("04-0c-ce-00-00-01", "Magic Keyboard", 5);
    // Unknown comes first because the device added for the second pass cannot be missing again
    // afterwards.
    for (bool known : {false, true}) {
        SCOPED_TRACE(known ? "known" : "unknown");
        if (known) devicesController.addObject(makeDevice("04-0c-ce-00-00-01", "Keyboard", "computer"));
        auto channel = hostOpens(*keyboard, bt::kPSMControl);
        EXPECT_EQ(takeLog(), (Lines{"Incoming HID Control channel opened (04-0c-ce-00-00-01)", "Ignoring peripheral: Magic Keyboard"}));
        // Left alone means neither closed nor adopted: the channel stays open and nobody becomes
        // its delegate, even when the list holds the address.
        EXPECT_TRUE(channel->isOpen());
        EXPECT_EQ(channel->delegate(), nullptr);
        EXPECT_EQ(controller.device(), nullptr);
        EXPECT_FALSE(alertWindow.visible);
    }
}

// With no pairing agent a link can come up without the user ever pairing: a host that the
// stack does not hold as paired gets no channel, known or not, and no prompt.
TEST_F(IncomingConnection, AChannelFromAHostThatIsNotPairedIsClosedWithOneLogLine) {
    host->setPaired(false);
    const std::string line = "Closing channel from 'Pixel 7' (00-1b-dc-0a-0b-0c): it is not paired with this computer.";
    // The unknown pass must run first: once knowPhone() has added the device, it stays known.
    for (bool known : {false, true}) {
        if (known) knowPhone();
        for (std::uint16_t psm : {bt::kPSMControl, bt::kPSMInterrupt}) {
            SCOPED_TRACE(std::string(known ? "known, " : "unknown, ") + (psm == bt::kPSMControl ? "control" : "interrupt"));
            auto channel = hostOpens(*host, psm);
            const Lines lines = takeLog();
            // Fatal, because the next line indexes the second entry. The first entry announces the
            // channel and differs by kind, so it is not compared.
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[1], line);
            EXPECT_FALSE(channel->isOpen());
            EXPECT_FALSE(alertWindow.visible);
            EXPECT_EQ(controller.device(), nullptr);
        }
    }
    // Pairing is looked up when a channel arrives, so the same host gets in as soon as the state
    // changes, without a new setup.
    host->setPaired(true);
    hostOpens(*host, bt::kPSMControl);
    EXPECT_EQ(controller.device(), phone) << "once paired, the host is adopted";
}

TEST_F(IncomingConnection, AnOutgoingChannelIsLeftAlone) {
    knowPhone();
    std::shared_ptr<bt::L2CAPChannel> outgoing;
    // Opened from this side, so the channel does not count as incoming. The notification is then
    // raised by hand, to put an outgoing channel through the same handler.
    ASSERT_EQ(host->openL2CAPChannelSync(outgoing, bt::kPSMInterrupt, nullptr), bt::kSuccess);
    delegate.bluetoothNotification(*delegate.notificationHIDInterrupt(), outgoing);
    EXPECT_EQ(takeLog(), (Lines{"Outgoing HID Interrupt channel opened (00-1b-dc-0a-0b-0c)", "Ignoring outgoing: Pixel 7"}));
    EXPECT_EQ(controller.device(), nullptr);
}

// A prompt starts from a control channel. An interrupt channel from an unknown host has no device
// to go with, so it is closed at once and nobody is asked.
TEST_F(IncomingConnection, AnUnknownHostsInterruptChannelAloneIsAStrangeCaseAndClosed) {
    auto channel = hostOpens(*host, bt::kPSMInterrupt);
    EXPECT_EQ(takeLog(), (Lines{"Incoming HID Interrupt channel opened (00-1b-dc-0a-0b-0c)", "Strange case: no device"}));
    EXPECT_FALSE(channel->isOpen());
    EXPECT_EQ(controller.channelInt(), nullptr);
    EXPECT_FALSE(alertWindow.visible);
}

TEST_F(IncomingConnection, AnUnknownHostsInterruptChannelDuringAConnectionIsClosedAsADuplicate) {
    auto tablet = connectTablet();
    auto channel = hostOpens(*host, bt::kPSMInterrupt);
    EXPECT_FALSE(channel->isOpen());
    // The tablet's interrupt channel already fills the slot and must still be there after the
    // phone's has been turned away.
    EXPECT_EQ(controller.channelInt(), tablet->channel(bt::kPSMInterrupt));
}

// While the phone's channels are still to open, another host's channels find a device set.
TEST_F(IncomingConnection, AnotherHostsChannelsAreClosedWhileConnectingToADevice) {
    auto laptop = bluetooth.addHost("11-22-33-44-55-66", "Office PC");
    auto tablet = bluetooth.addHost(kTabletAddress, "Galaxy Tab S8");
    devicesController.addObject(makeDevice(kTabletAddress, "Tablet", "tablet"));
    knowPhone();
    controller.setDevice(phone);
    // Starts the attempt and leaves it pending: the clock does not move until after the loop, so
    // the phone's channels are not open yet while the others arrive.
    controller.connect();
    takeLog();

    // The laptop is not in the list and the tablet is, yet both get the same refusal: being known
    // gives a host no claim while the controller is set to another device.
    const struct {
        std::shared_ptr<sim::SimRemoteHost> remote;
        std::uint16_t psm;
        Lines lines;
    } kCases[] = {
        {laptop, bt::kPSMInterrupt,
         {"Incoming HID Interrupt channel opened (11-22-33-44-55-66)", "Got Incomming Connection: 19",
          "Closing channel from 'Office PC' (11-22-33-44-55-66): it is not the connected device."}},
        {tablet, bt::kPSMInterrupt,
         {"Incoming HID Interrupt channel opened (a4-83-e7-11-22-33)", "Got Incomming Connection: 19",
          "Closing channel from 'Galaxy Tab S8' (a4-83-e7-11-22-33): it is not the connected device."}},
        {tablet, bt::kPSMControl,
         {"Incoming HID Control channel opened (a4-83-e7-11-22-33)", "Got Incomming Connection: 17",
          "Closing channel from 'Galaxy Tab S8' (a4-83-e7-11-22-33): it is not the connected device."}},
    };
    for (const auto& c : kCases) {
        auto channel = hostOpens(*c.remote, c.psm);
        EXPECT_EQ(takeLog(), c.lines);
        EXPECT_FALSE(channel->isOpen());
        EXPECT_EQ(controller.channelInt(), nullptr);
        EXPECT_EQ(controller.channelCtl(), nullptr);
        // A refusal must not disturb the attempt under way, so the service still points at the
        // phone's host.
        EXPECT_EQ(controller.service(), host);
    }

    // Now the phone's channels get the time to open, and the connection finishes in spite of the
    // refused ones.
    dispatch().advance(seconds(1.0));
    dispatch().runPending();
    EXPECT_FALSE(controller.busy());
    // The key proves where reports go: one write on the phone's interrupt channel and none to
    // either refused host.
    controller.processEvent({Event::kKeyDown, 0x00, 0, false, {}});
    EXPECT_EQ(host->writesOn(bt::kPSMInterrupt).size(), 1u);
    EXPECT_TRUE(laptop->writes().empty());
    EXPECT_TRUE(tablet->writes().empty());
}

TEST_F(IncomingConnection, AnUnknownHostsControlChannelPromptsAndAcceptingAddsAndAdoptsIt) {
    auto ctl = hostOpens(*host, bt::kPSMControl);
    EXPECT_TRUE(alertWindow.visible);
    EXPECT_EQ(alert.channel(), ctl);
    // Nothing is connected before the user answers; the prompt merely refers to the channel.
    EXPECT_EQ(controller.device(), nullptr);
    takeLog();

    // A Value that is copied like this shares its dictionary with the original, so the entries set
    // through the copy reach the prompt's own hot key before it is accepted.
    Value recorded = alert.hotkey();  // what the recorder binding writes
    const Value combo = combination();
    for (const auto& [k, v] : combo.dictionaryValue()) recorded.set(k, v);
    alert.doAccept();

    ASSERT_EQ(devicesController.devices().size(), 1u);
    const auto added = devicesController.devices()[0];
    EXPECT_EQ(added->title(), "Pixel 7");
    EXPECT_EQ(added->address(), test::kPhoneAddress);
    EXPECT_EQ(added->type(), "phone");
    EXPECT_EQ(added->hotkey(), combination());
    // The device needs a dictionary of its own. If it shared the prompt's, a later recording in
    // the prompt would change the stored hot key too.
    EXPECT_FALSE(added->hotkey().isSameContainer(alert.hotkey()));
    EXPECT_EQ(hotKeys.registeredIdentifiers(), Lines{test::kPhoneAddress}) << "hot keys rebuilt with the new device";
    EXPECT_EQ(controller.device(), added);
    EXPECT_EQ(controller.channelCtl(), ctl);
    EXPECT_EQ(ctl->delegate(), &controller);
    // The second line shows that accepting feeds the channel back through the notification path,
    // where the host is now found in the list. The controller takes the channel before the hot
    // keys are rebuilt.
    EXPECT_EQ(takeLog(), (Lines{"Accepted incomming connection from 'Pixel 7'", "Incoming HID Control channel opened (00-1b-dc-0a-0b-0c)",
                                "Got Incomming Connection: 17", "Register hotkey of device '00-1b-dc-0a-0b-0c'"}));
    EXPECT_FALSE(alertWindow.visible);
    EXPECT_EQ(alert.channel(), nullptr) << "reset after closing";
    EXPECT_EQ(alert.hotkey(), Value::dictionary());

    // The host is known by now, so its interrupt channel completes the connection without another
    // prompt.
    hostOpens(*host, bt::kPSMInterrupt);
    EXPECT_FALSE(controller.busy());
    EXPECT_NE(controller.channelInt(), nullptr);
}

TEST_F(IncomingConnection, AcceptingWithoutAHotKeyStoresAnEmptyOne) {
    hostOpens(*host, bt::kPSMControl);
    alert.doAccept();
    ASSERT_EQ(devicesController.devices().size(), 1u);
    // The result is an empty dictionary, not a null value.
    EXPECT_EQ(devicesController.devices()[0]->hotkey(), Value::dictionary());
}

TEST_F(IncomingConnection, IgnoringLeavesTheChannelAndRemembersNothing) {
    auto ctl = hostOpens(*host, bt::kPSMControl);
    takeLog();
    alert.doIgnore();
    EXPECT_EQ(takeLog(), Lines{"Ignored incomming connection from 'Pixel 7'"});
    EXPECT_TRUE(ctl->isOpen());
    // Ignoring must not even attempt to close the channel, hence the count besides the open state.
    EXPECT_EQ(ctl->closeCalls(), 0);
    EXPECT_TRUE(devicesController.devices().empty());
    EXPECT_EQ(controller.device(), nullptr);

    // No refusal is remembered, so the next control channel from the same host prompts again, and
    // the prompt refers to the new channel.
    auto again = hostOpens(*host, bt::kPSMControl);
    EXPECT_TRUE(alertWindow.visible);
    EXPECT_EQ(alert.channel(), again);
}

// The host gave up while the user read the prompt: the late accept still ends in Idle, so that
// the next connection can start.
TEST(LateAccept, AHostThatHasLeftSinceThePromptOpenedEndsTheAttemptInIdle) {
    // The expected teardown holds the log lines after the one that takes the channel in. When just
    // the channel closed, closing the device connection is reported as finished as well; with the
    // link gone that last line does not come.
    const struct {
        const char* name;
        void (*leave)(sim::SimRemoteHost&, sim::SimChannel&);
        Lines teardown;
    } kCases[] = {
        {"channel closed", [](sim::SimRemoteHost&, sim::SimChannel& ctl) { ctl.remoteClose(); },
         {"HID Control channel closed", "Closing Device connection.", "Device connection closed."}},
        {"link dropped", [](sim::SimRemoteHost& h, sim::SimChannel&) { h.dropLink(); },
         {"HID Control channel closed", "Closing Device connection."}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, since the accepted device and the state left by the teardown
        // would change the next one.
        test::AgentRig rig;
        rig.delegate.setupBluetooth();
        // This pointer keeps the channel object alive after the host has left, so the prompt still
        // has a channel to pass on when the user accepts.
        auto ctl = rig.host->openIncoming(bt::kPSMControl);
        rig.dispatch().runPending();
        ASSERT_TRUE(rig.alertWindow.visible);
        c.leave(*rig.host, *ctl);
        rig.dispatch().runPending();
        // Drops what the host's leaving has logged, so that the indexes below count from the
        // accept.
        rig.takeLog();

        rig.alert.doAccept();
        rig.dispatch().runPending();
        const Lines lines = rig.takeLog();
        // Fatal, because the range below starts at the fourth entry and would begin past the end
        // of a shorter log.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], "Got Incomming Connection: 17");
        EXPECT_EQ(Lines(lines.begin() + 3, lines.end()), c.teardown);
        EXPECT_EQ(rig.controller.device(), nullptr);
        EXPECT_EQ(rig.controller.service(), nullptr);
        EXPECT_EQ(rig.controller.channelCtl(), nullptr);
        EXPECT_EQ(rig.devicesController.devices().size(), 1u) << "the accepted host stays in the list";

        auto again = rig.host->openIncoming(bt::kPSMControl);
        rig.dispatch().runPending();
        EXPECT_EQ(rig.controller.channelCtl(), again) << "the host, known now, is adopted when it comes back";
    }
}

// A host names itself as it likes; accepted, its name becomes the title that every settings
// write stores, so it must be text that can be stored and read back.
TEST_F(IncomingConnection, AnAcceptedHostsNameIsStoredAsPrintableText) {
    // The UTF-8 form of U+FFFD, the replacement character.
    const std::string r = "\xef\xbf\xbd";
    // Every offending byte is replaced by one such character, so the two invalid bytes 0xFF and
    // 0xFE give two. The literal is split after \xfe because the B that follows would be read as a
    // further hex digit.
    const struct {
        const char* address;
        std::string name;
        std::string title;
    } kCases[] = {
        {"11-22-33-44-55-01", "Evil\aPhone", "Evil" + r + "Phone"},
        {"11-22-33-44-55-02", "Bad\xff\xfe" "Bytes", "Bad" + r + r + "Bytes"},
        {"11-22-33-44-55-03", "Line\nBreak", "Line" + r + "Break"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        auto remote = bluetooth.addHost(c.address, c.name);
        hostOpens(*remote, bt::kPSMControl);
        alert.doAccept();
        ASSERT_FALSE(devicesController.devices().empty());
        EXPECT_EQ(devicesController.devices().back()->title(), c.title);
        // Reads the written file back and decodes it, which a check of the title in memory would
        // not cover: a raw control character or invalid byte could break the stored text.
        const auto stored = machine.files.contents(test::kConfigPath);
        ASSERT_TRUE(stored) << "the settings were written";
        const Value devices = PropertyList::decode(*stored).value["Devices"];
        ASSERT_TRUE(devices.isArray());
        EXPECT_EQ(devices.arrayValue().back()["title"], Value(c.title));
        // Frees the controller for the next host; with this connection still up, the next channel
        // would be closed as a duplicate.
        controller.disconnect();
        dispatch().runPending();
    }
}

// The prompt does not keep a host's channel open: a host that leaves while the user reads
// takes it along, and a late accept only adds the host to the list.
TEST_F(IncomingConnection, APromptHoldsNoChannelOfAHostThatLeft) {
    // Built by hand so that this test holds the one strong reference outside the code under test.
    // A channel opened through the host might be kept alive elsewhere.
    auto ctl = std::make_shared<sim::SimChannel>(*host, bt::kPSMControl, true);
    delegate.bluetoothNotification(*delegate.notificationHIDControl(), ctl);
    ASSERT_TRUE(alertWindow.visible);
    // The weak pointer watches the channel without owning it, so it expires when the last owner
    // lets go.
    std::weak_ptr<sim::SimChannel> held = ctl;
    ctl.reset();  // the transport lets go once the host has closed it
    EXPECT_TRUE(held.expired()) << "the prompt still holds the channel";
    EXPECT_EQ(alert.channel(), nullptr);
    takeLog();

    alert.doAccept();
    dispatch().runPending();
    // No line about an incoming connection follows: without a channel the controller is not
    // involved at all.
    EXPECT_EQ(takeLog(), (Lines{"Accepted incomming connection from 'Pixel 7'",
                                "'Pixel 7' left before the prompt was answered; it connects when it comes back."}));
    ASSERT_EQ(devicesController.devices().size(), 1u);
    EXPECT_EQ(controller.device(), nullptr) << "nothing to connect";
    EXPECT_FALSE(controller.busy());

    auto again = hostOpens(*host, bt::kPSMControl);
    EXPECT_EQ(controller.channelCtl(), again) << "known now, the host is adopted when it comes back";
}

TEST_F(IncomingConnection, AcceptingDuringAConnectionKeepsTheEarlierChannels) {
    auto tablet = connectTablet();
    auto ctl = hostOpens(*host, bt::kPSMControl);
    EXPECT_TRUE(alertWindow.visible) << "the prompt shows even while connected";
    alert.doAccept();

    EXPECT_EQ(controller.device(), devicesController.devices().back());
    EXPECT_EQ(devicesController.devices().back()->address(), test::kPhoneAddress);
    EXPECT_FALSE(ctl->isOpen()) << "closed as a duplicate";
    EXPECT_EQ(controller.channelCtl(), tablet->channel(bt::kPSMControl));
    EXPECT_EQ(controller.channelInt(), tablet->channel(bt::kPSMInterrupt));
}

TEST_F(IncomingConnection, ASecondPromptDropsTheFirstWithoutItsCompletion) {
    auto other = bluetooth.addHost("11-22-33-44-55-66", "Office PC");
    hostOpens(*host, bt::kPSMControl);
    auto second = hostOpens(*other, bt::kPSMControl);
    takeLog();
    alert.doIgnore();
    // The single line names the second host, so the first prompt was replaced without being
    // reported as ignored or accepted.
    EXPECT_EQ(takeLog(), Lines{"Ignored incomming connection from 'Office PC'"});
    EXPECT_EQ(alertWindow.shows, 2);
}

// Starts with the prompt open for the unknown phone and an empty log, so the focus events are all
// that drives these tests.
class PromptTimeout : public IncomingConnection {
protected:
    PromptTimeout() {
        hostOpens(*host, bt::kPSMControl);
        takeLog();
    }
};

TEST_F(PromptTimeout, LosingFocusClosesAfterTwoSecondsAsIgnore) {
    alert.windowDidResignKey();
    EXPECT_EQ(takeLog(), Lines{"Will close window in two seconds"});
    // Stops one clock unit short of the deadline and then adds it, which checks the limit from
    // both sides.
    dispatch().advance(seconds(2.0) - 1);
    EXPECT_TRUE(alertWindow.visible);
    dispatch().advance(1);
    EXPECT_EQ(takeLog(), (Lines{"Closing window by timeout", "Ignored incomming connection from 'Pixel 7'"}));
    EXPECT_FALSE(alertWindow.visible);
    // The pending mark must be cleared after the timer has fired, or a later focus loss would look
    // like one already under way.
    EXPECT_FALSE(alert.willHide());
    EXPECT_TRUE(devicesController.devices().empty());
}

TEST_F(PromptTimeout, RegainingFocusCancelsTheClose) {
    alert.windowDidResignKey();
    dispatch().advanceSeconds(1.5);
    alert.windowDidBecomeKey();
    EXPECT_EQ(takeLog(), (Lines{"Will close window in two seconds", "Canceled closing of window by timeout"}));
    // Goes far past the first deadline, to show that the cancelled timer has no late effect.
    dispatch().advanceSeconds(10);
    EXPECT_TRUE(alertWindow.visible);
    EXPECT_EQ(takeLog(), Lines{});
}

// Focus is lost at 0 s, regained at 1.5 s and lost again at 1.8 s, so the new deadline is 3.8 s.
// The window is checked at 3.7 s and again at 3.8 s. A mere flag for a pending close would be set
// again at 2.0 s, so the first timer has to be told from the second.
TEST_F(PromptTimeout, ALaterFocusLossGetsItsOwnTwoSeconds) {
    alert.windowDidResignKey();
    dispatch().advanceSeconds(1.5);
    alert.windowDidBecomeKey();
    dispatch().advanceSeconds(0.3);
    alert.windowDidResignKey();
    dispatch().advanceSeconds(1.9);
    EXPECT_TRUE(alertWindow.visible) << "the first timer must not close the window at 2.0 s";
    dispatch().advanceSeconds(0.1);
    EXPECT_FALSE(alertWindow.visible);
}

TEST_F(PromptTimeout, LosingFocusAgainWhilePendingStartsNothingNew) {
    alert.windowDidResignKey();
    // A close is already pending, so this neither logs nor starts a second timer, and the window
    // closes once.
    alert.windowDidResignKey();
    EXPECT_EQ(takeLog(), Lines{"Will close window in two seconds"});
    dispatch().advanceSeconds(2);
    EXPECT_EQ(alertWindow.closes, 1);
}

// The device type from a remote name, over a list written for each case.
class DeviceTypeFromName : public ::testing::Test {
protected:
    // The window is built from the prompt and declared after it, so it can be handed over only
    // once both members exist.
    DeviceTypeFromName() { prompt.setWindow(&window); }
    // Wraps the entries in a complete property list and loads it as the window would, so a test
    // writes just the dictionaries that matter.
    void load(const char* entries) {
        bundle.setResource("DeviceTypes.plist", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array>") +
                                                    entries + "</array></plist>");
        prompt.windowDidLoad();
    }

    sim::SimDispatch dispatch;
    sim::SimBundle bundle;
    DeviceAlertController prompt{dispatch, bundle};
    test::FakeAlertWindow window{prompt};
};

TEST_F(DeviceTypeFromName, TheFirstEntryInFileOrderWinsIgnoringCase) {
    // The first three entries have unusable keys: a string in place of an array, an empty array
    // and an empty key. None may match, although an empty string is contained in every name, but
    // all three still count as items. That makes six items, with "phone" at index 3.
    load("<dict><key>type</key><string>notype</string><key>keys</key><string>phone</string></dict>"
         "<dict><key>type</key><string>empty</string><key>keys</key><array/></dict>"
         "<dict><key>type</key><string>blank</string><key>keys</key><array><string></string></array></dict>"
         "<dict><key>type</key><string>phone</string><key>keys</key><array><string>ph</string></array></dict>"
         "<dict><key>type</key><string>iphone</string><key>keys</key><array><string>iphone</string></array></dict>"
         "<dict><key>type</key><string>tv</string><key>keys</key><array><string>Roku</string><string>tv</string></array></dict>");
    // A key matches anywhere in the name. "Bob's iPhone" contains "ph", and that entry stands
    // before the one with "iphone", so file order beats the longer match.
    const struct {
        const char* name;
        const char* type;
    } kCases[] = {
        {"Bob's iPhone", "phone"},  // the shorter key of the earlier entry
        {"PHONE", "phone"},
        {"living room roku", "tv"},
        {"Apple TV", "tv"},
        {"Laptop", "undefined"},
        {"", "undefined"},
    };
    for (const auto& c : kCases) EXPECT_EQ(prompt.typeOfDeviceFromTitle(c.name), c.type) << c.name;
    EXPECT_EQ(prompt.numberOfItemsInComboBox(), 6u);
    EXPECT_EQ(prompt.comboBoxObjectValueForItemAtIndex(3), Value("phone"));
    EXPECT_EQ(window.prepared, 1);
}

TEST_F(DeviceTypeFromName, AMissingOrUnreadableListGivesNoTypes) {
    for (const char* bytes : {"", "not a property list", "<plist><dict/></plist>"}) {
        // For the empty string no resource is set, which is the missing file. It has to come
        // first, since the later passes leave a resource in the bundle. The last text is
        // well-formed, but its root is not an array.
        if (*bytes) bundle.setResource("DeviceTypes.plist", bytes);
        prompt.windowDidLoad();
        EXPECT_EQ(prompt.numberOfItemsInComboBox(), 0u) << bytes;
        EXPECT_EQ(prompt.typeOfDeviceFromTitle("iPhone"), "undefined") << bytes;
    }
}

TEST(ShippedDeviceTypes, NamesOfCommonHostsGetTheirType) {
    sim::SimDispatch dispatch;
    sim::SimBundle bundle;
    test::addAgentResources(bundle);
    DeviceAlertController prompt{dispatch, bundle};
    prompt.windowDidLoad();
    // Names of one brand with different types, such as "Galaxy S23" and "Galaxy Tab S8", guard the
    // order of the shipped list: the first match wins, so a general key placed too early would
    // take the more specific names.
    const struct {
        const char* name;
        const char* type;
    } kCases[] = {
        {"Pixel 7", "phone"},           {"Anna's iPhone", "phone"},     {"Galaxy S23", "phone"},  {"Galaxy Tab S8", "tablet"},
        {"iPad Pro", "tablet"},         {"Xiaomi Pad 6", "tablet"},     {"Xiaomi TV", "tv"},      {"SHIELD Android TV", "tv"},
        {"Living Room Apple TV", "tv"}, {"ThinkPad X1", "computer"},    {"MacBook Air", "computer"},
        {"DESKTOP-4F2K9", "computer"},  {"Garmin Forerunner", "undefined"},
    };
    for (const auto& c : kCases) EXPECT_EQ(prompt.typeOfDeviceFromTitle(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace morvala
