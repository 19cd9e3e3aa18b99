// Media and system keys: the Consumer Control report (report 2) beside the keyboard's.
#include <gtest/gtest.h>

#include "Agent/HIDReport.h"
#include "Agent/InputApplication.h"
#include "Agent/InputController.h"
#include "Foundation/ConsumerUsages.h"
#include "Platform/Application.h"
#include "tests/Agent/ConnectionRig.h"
#include "tests/Support/ConsumerFrames.h"
#include "tests/Support/InputControllerPorts.h"
#include "tests/Support/KeyboardLink.h"

namespace morvala {
namespace {

using namespace consumer;
using test::consumerKey;
using Frames = std::vector<test::ConsumerFrame>;

// A frame is the 0xA1 header, report ID 2 and two 16-bit slots, each with its low byte first.
// Usage 0x0221 for kSearch therefore travels as 0x21, 0x02, and the second slot stays zero because
// only one key is down.
TEST(ConsumerReport, EachKeyPressesItsUsageInTheFirstSlotAndItsReleaseEmptiesIt) {
    const struct {
        std::uint16_t usage;
        Data press;
    } kKeys[] = {
        {kVolumeIncrement, {0xA1, 0x02, 0xE9, 0x00, 0x00, 0x00}},
        {kVolumeDecrement, {0xA1, 0x02, 0xEA, 0x00, 0x00, 0x00}},
        {kMute, {0xA1, 0x02, 0xE2, 0x00, 0x00, 0x00}},
        {kPlayPause, {0xA1, 0x02, 0xCD, 0x00, 0x00, 0x00}},
        {kScanNextTrack, {0xA1, 0x02, 0xB5, 0x00, 0x00, 0x00}},
        {kScanPreviousTrack, {0xA1, 0x02, 0xB6, 0x00, 0x00, 0x00}},
        {kStop, {0xA1, 0x02, 0xB7, 0x00, 0x00, 0x00}},
        {kEject, {0xA1, 0x02, 0xB8, 0x00, 0x00, 0x00}},
        {kBrightnessIncrement, {0xA1, 0x02, 0x6F, 0x00, 0x00, 0x00}},
        {kBrightnessDecrement, {0xA1, 0x02, 0x70, 0x00, 0x00, 0x00}},
        {kSearch, {0xA1, 0x02, 0x21, 0x02, 0x00, 0x00}},
        {kHome, {0xA1, 0x02, 0x23, 0x02, 0x00, 0x00}},
        {kBack, {0xA1, 0x02, 0x24, 0x02, 0x00, 0x00}},
        {kForward, {0xA1, 0x02, 0x25, 0x02, 0x00, 0x00}},
        {kRefresh, {0xA1, 0x02, 0x27, 0x02, 0x00, 0x00}},
        {kEmailReader, {0xA1, 0x02, 0x8A, 0x01, 0x00, 0x00}},
        {kCalculator, {0xA1, 0x02, 0x92, 0x01, 0x00, 0x00}},
        {kBrowser, {0xA1, 0x02, 0x96, 0x01, 0x00, 0x00}},
    };
    const Data released = {0xA1, 0x02, 0x00, 0x00, 0x00, 0x00};
    for (const auto& key : kKeys) {
        SCOPED_TRACE(describeUsage(key.usage));
        ASSERT_TRUE(usageName(key.usage)) << "every key the agent sends has its name";
        // Every key gets its own link and controller, so a key left held by one round cannot fill
        // a slot in the next.
        test::KeyboardLink link;
        test::InputControllerPorts ports;
        InputController controller{ports.parts(link.dispatch)};
        controller.setChannelInt(link.interrupt);
        controller.processEvent(consumerKey(key.usage, true));
        controller.processEvent(consumerKey(key.usage, false));
        // The whole list of writes is compared, so a missing release or an extra report fails as
        // surely as a wrong usage.
        EXPECT_EQ(link.host->writesOn(bt::kPSMInterrupt), (std::vector<Data>{key.press, released}));
    }
}

// Slots stay packed in press order. With Mute and Home held, a press of Back drops Mute, moves
// Home to the first slot and puts Back in the second. The later release of Mute finds nothing to
// remove, so the frame {kHome, kBack} is simply sent again.
TEST(ConsumerReport, KeysFillTheTwoSlotsInTheOrderTheyWentDown) {
    // Each event yields one frame, even when it changes nothing, so a case needs as many frames as
    // events.
    const struct {
        const char* name;
        std::vector<Event> events;
        Frames frames;
    } kCases[] = {
        {"two keys held, the first released",
         {consumerKey(kVolumeIncrement, true), consumerKey(kPlayPause, true), consumerKey(kVolumeIncrement, false),
          consumerKey(kPlayPause, false)},
         {{kVolumeIncrement, kNone}, {kVolumeIncrement, kPlayPause}, {kPlayPause, kNone}, {kNone, kNone}}},
        {"a third key takes the older key's place",
         {consumerKey(kMute, true), consumerKey(kHome, true), consumerKey(kBack, true), consumerKey(kMute, false)},
         {{kMute, kNone}, {kMute, kHome}, {kHome, kBack}, {kHome, kBack}}},
        {"a press of a key held already changes nothing",
         {consumerKey(kBack, true), consumerKey(kBack, true)},
         {{kBack, kNone}, {kBack, kNone}}},
        {"a release of a key not held changes nothing",
         {consumerKey(kBack, true), consumerKey(kForward, false)},
         {{kBack, kNone}, {kBack, kNone}}},
    };
    for (const auto& c : kCases) {
        test::KeyboardLink link;
        test::InputControllerPorts ports;
        InputController controller{ports.parts(link.dispatch)};
        controller.setChannelInt(link.interrupt);
        for (const auto& e : c.events) controller.processEvent(e);
        EXPECT_EQ(test::consumerFrames(link.host->writesOn(bt::kPSMInterrupt)), c.frames) << c.name;
    }
}

// Five events give five reports in order: Shift down, key down, volume down, volume up, key up.
// The keyboard reports on either side of the media key must still carry Shift, 0x02 in the
// modifier byte.
TEST(ConsumerReport, MediaKeysLeaveTheKeyboardKeysAndModifiersAsTheyAre) {
    test::KeyboardLink link;
    test::InputControllerPorts ports;
    InputController controller{ports.parts(link.dispatch)};
    controller.setChannelInt(link.interrupt);
    controller.processEvent(test::flagsChanged(test::kShiftFlags));
    controller.processEvent(test::keyDown(0x00));
    controller.processEvent(consumerKey(kVolumeDecrement, true));
    controller.processEvent(consumerKey(kVolumeDecrement, false));
    controller.processEvent(test::keyUp(0x00));
    const auto frames = link.host->writesOn(bt::kPSMInterrupt);
    // Must stop the test on failure, because the checks below index up to frames[4].
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[1], (Data{0xA1, 0x01, 0x02, 0x00, 0x04, 0, 0, 0, 0, 0}));
    // The helper picks the consumer reports out of the mixed list, so the three keyboard reports
    // do not count here.
    EXPECT_EQ(test::consumerFrames(frames), (Frames{{kVolumeDecrement, kNone}, {kNone, kNone}}));
    EXPECT_EQ(frames[4], (Data{0xA1, 0x01, 0x02, 0x00, 0x00, 0, 0, 0, 0, 0})) << "Shift is still held";
    EXPECT_EQ(controller.keycode(), 0);
    EXPECT_EQ(controller.modifiers(), 0x02);
}

// The first press comes before the channel is set and is not saved up for later: setting the
// channel writes nothing. The release that follows is still written, as the empty report, because
// a release of a key not held sends the current slots.
TEST(ConsumerReport, ASystemDefinedEventWithoutAUsageOrWithoutAChannelWritesNothing) {
    test::KeyboardLink link;
    test::InputControllerPorts ports;
    InputController controller{ports.parts(link.dispatch)};
    controller.processEvent(consumerKey(kMute, true));
    controller.setChannelInt(link.interrupt);
    controller.processEvent(consumerKey(kNone, true));
    EXPECT_TRUE(link.host->writesOn(bt::kPSMInterrupt).empty());
    controller.processEvent(consumerKey(kMute, false));
    EXPECT_EQ(test::consumerFrames(link.host->writesOn(bt::kPSMInterrupt)), (Frames{{kNone, kNone}}))
        << "the press without a channel was dropped";
}

// Stands in for the framework behind InputApplication. It records the usage of each event passed
// on to it and does nothing further with it, so a test can tell which events the input window did
// not take.
class NoDispatch final : public Application {
public:
    void activateIgnoringOtherApps(bool) override {}
    void terminate() override {}
    bool sendAction(const std::string&) override { return false; }
    bool isActive() const override { return true; }
    void dispatchEvent(const Event& event) override { dispatched.push_back(event.consumerUsage); }
    std::vector<std::uint16_t> dispatched;
};

// While the input window is key, the press and the release reach the controller and become two
// frames. The repeat is handed to the framework instead, so the host gets no third frame.
TEST(ConsumerReport, TheKeyInputWindowsMediaKeysGoToTheEventQueueAndTheirRepeatsNowhere) {
    test::KeyboardLink link;
    test::InputControllerPorts ports;
    InputController controller{ports.parts(link.dispatch)};
    test::FakeInputWindow window(&controller);
    controller.setWindow(&window);
    controller.setChannelInt(link.interrupt);
    NoDispatch framework;
    InputApplication app(link.dispatch, framework);
    app.setInputWindow(&window);

    Event repeat = consumerKey(kVolumeIncrement, true);
    repeat.isARepeat = true;
    app.sendEvent(consumerKey(kVolumeIncrement, true));
    app.sendEvent(repeat);
    app.sendEvent(consumerKey(kVolumeIncrement, false));
    link.dispatch.runPending();
    EXPECT_EQ(test::consumerFrames(link.host->writesOn(bt::kPSMInterrupt)), (Frames{{kVolumeIncrement, kNone}, {kNone, kNone}}));

    // With the window no longer key, Mute goes to the framework alone. Nothing has been cleared
    // since the start, so the count of two below is still the volume key's press and release.
    window.key = false;
    app.sendEvent(consumerKey(kMute, true));
    link.dispatch.runPending();
    EXPECT_EQ(framework.dispatched, (std::vector<std::uint16_t>{kVolumeIncrement, kMute})) << "the repeat and keys of other windows";
    EXPECT_EQ(link.host->writesOn(bt::kPSMInterrupt).size(), 2u);
}

class ConsumerConnection : public ::testing::Test, protected test::ConnectionRig {
protected:
    // Sends one request on the control channel and returns the replies to it alone. The control
    // channel must be open, since it is used without a check. Clearing also discards earlier
    // interrupt reports, so a test that needs those must read them before calling this.
    std::vector<Data> answerTo(const Data& request) {
        host->clearWrites();
        host->channel(bt::kPSMControl)->remoteSend(request);
        dispatch().runPending();
        return host->writesOn(bt::kPSMControl);
    }
    Frames interruptFrames() const { return test::consumerFrames(host->writesOn(bt::kPSMInterrupt)); }
};

// The answer uses the same slot order as the interrupt reports: Home, 0x0223, went down first and
// gives 0x23, 0x02, then volume gives 0xE9, 0x00. Asking for report 1 in between shows that
// consumer keys do not leak into the keyboard's report.
TEST_F(ConsumerConnection, GetReportTwoAnswersTheConsumerKeysHeldNow) {
    connectPhone();
    controller.processEvent(consumerKey(kHome, true));
    controller.processEvent(consumerKey(kVolumeIncrement, true));
    EXPECT_EQ(answerTo({0x41, 0x02}), (std::vector<Data>{{0xA1, 0x02, 0x23, 0x02, 0xE9, 0x00}}));
    EXPECT_EQ(answerTo({0x41, 0x01}), (std::vector<Data>{{0xA1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}})) << "the keyboard holds nothing";
    controller.processEvent(consumerKey(kHome, false));
    controller.processEvent(consumerKey(kVolumeIncrement, false));
    EXPECT_EQ(answerTo({0x41, 0x02}), (std::vector<Data>{{0xA1, 0x02, 0x00, 0x00, 0x00, 0x00}}));
}

// The order matters: once the interrupt channel is closed no release can be sent, and the host
// would be left with the volume key down. Losing the key window is what ends the connection here.
TEST_F(ConsumerConnection, AKeyHeldWhenTheConnectionEndsIsReleasedBeforeTheInterruptChannelCloses) {
    connectPhone();
    controller.processEvent(consumerKey(kVolumeIncrement, true));
    host->clearWrites();
    controller.windowDidResignKey();
    dispatch().runPending();
    EXPECT_EQ(interruptFrames(), (Frames{{kNone, kNone}}));
    EXPECT_FALSE(host->channel(bt::kPSMInterrupt)->isOpen());
    EXPECT_EQ(controller.device(), nullptr);

    // The next connection starts with nothing held, and its key-up of the old key sends the empty report.
    connectPhone();
    host->clearWrites();
    EXPECT_EQ(answerTo({0x41, 0x02}), (std::vector<Data>{{0xA1, 0x02, 0x00, 0x00, 0x00, 0x00}}));
    controller.processEvent(consumerKey(kMute, true));
    // Mute, 0x00E2, sits in the first slot with the second empty, so the volume key of the earlier
    // connection has left nothing behind.
    EXPECT_EQ(answerTo({0x41, 0x02}), (std::vector<Data>{{0xA1, 0x02, 0xE2, 0x00, 0x00, 0x00}}));
}

// The counterpart of the test above: teardown sends the empty report only if a consumer key is
// held. Clearing the writes after the release leaves just what the teardown itself writes.
TEST_F(ConsumerConnection, ATeardownWithNoConsumerKeyHeldWritesNoReport) {
    connectPhone();
    controller.processEvent(consumerKey(kMute, true));
    controller.processEvent(consumerKey(kMute, false));
    host->clearWrites();
    controller.disconnect();
    dispatch().runPending();
    EXPECT_TRUE(host->writesOn(bt::kPSMInterrupt).empty());
}

// In boot protocol report 2 is a boot mouse's: a host would read a media key as a mouse move.
TEST_F(ConsumerConnection, InBootProtocolMediaKeysAreNotSentAndReportProtocolBringsThemBack) {
    connectPhone();
    EXPECT_EQ(answerTo({0x70}), (std::vector<Data>{{0x00}}));
    host->clearWrites();
    controller.processEvent(consumerKey(kPlayPause, true));
    controller.processEvent(consumerKey(kPlayPause, false));
    // Mute is left down on purpose, so that the disconnect below has a held key it could release.
    controller.processEvent(consumerKey(kMute, true));
    EXPECT_TRUE(host->writesOn(bt::kPSMInterrupt).empty());
    controller.disconnect();
    dispatch().runPending();
    EXPECT_TRUE(host->writesOn(bt::kPSMInterrupt).empty()) << "no release report in boot protocol either";

    connectPhone();
    // A new connection starts in report protocol, so boot protocol has to be set first for 0x71 to
    // have something to undo.
    EXPECT_EQ(answerTo({0x70}), (std::vector<Data>{{0x00}}));
    EXPECT_EQ(answerTo({0x71}), (std::vector<Data>{{0x00}}));
    host->clearWrites();
    controller.processEvent(consumerKey(kPlayPause, true));
    // PlayPause stands alone in the first slot: the Mute pressed before the last disconnect is not
    // carried over.
    EXPECT_EQ(interruptFrames(), (Frames{{kPlayPause, kNone}}));
}

}  // namespace
}  // namespace morvala
