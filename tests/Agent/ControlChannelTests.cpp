/*
 * Plays the host's side of the control channel and checks the exact bytes the agent sends back. A
 * test opens a connection, clears what the host has recorded, sends requests, runs the queue and
 * then reads the writes; without that run no reply can be relied on. Protocol and idle rate last
 * as long as the connection, so earlier requests in a script affect later answers, while a new
 * connection starts again from the defaults. Report requests are answered from the keys held at
 * that moment.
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

// Scripts of exchanges on the control channel: each message the host sends, and the exact
// bytes it gets back (nothing, where the list is empty).
TEST_F(Connection, AnswersTheControlChannelAsAKeyboard) {
    using Exchange = std::pair<Data, std::vector<Data>>;
    // A one-byte reply is a handshake: 0x00 for success, other values for a refusal. In a
    // GET_REPORT, 0x49 is 0x41 with the size bit set, so a two-byte limit follows, low byte first.
    // The limit counts the report ID but not the 0xA1 header: a limit of 3 on report 2 returns
    // 0xA1 and then 0x02, 0x00, 0x00.
    const struct {
        const char* name;
        std::vector<Exchange> script;
    } kCases[] = {
        {"a host's set-up",
         {{{0x71}, {{0x00}}},                  // SET_PROTOCOL report
          {{0x60}, {{0xA0, 0x01}}},            // GET_PROTOCOL
          {{0x90, 0x00}, {{0x00}}},            // SET_IDLE infinite
          {{0x80}, {{0xA0, 0x00}}},            // GET_IDLE
          {{0x52, 0x01, 0x02}, {{0x00}}},      // SET_REPORT output 1: Caps Lock LED, ignored
          {{0x53, 0x07, 0x00}, {{0x00}}},      // SET_REPORT feature
          {{0x41, 0x01}, {{0xA1, 0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0}}},   // GET_REPORT input 1
          {{0x41, 0x02}, {{0xA1, 0x02, 0x00, 0x00, 0x00, 0x00}}},            // GET_REPORT input 2: no media key
          {{0x49, 0x02, 0x03, 0x00}, {{0xA1, 0x02, 0x00, 0x00}}}}},         // input 2, at most 3 bytes
        {"boot protocol and an idle rate are remembered",
         {{{0x70}, {{0x00}}}, {{0x60}, {{0xA0, 0x00}}}, {{0x90, 0x7D}, {{0x00}}}, {{0x80}, {{0xA0, 0x7D}}},
          {{0x41, 0x02}, {{0x02}}},  // report 2 would be a boot mouse's
          {{0x71}, {{0x00}}}, {{0x60}, {{0xA0, 0x01}}}, {{0x41, 0x02}, {{0xA1, 0x02, 0x00, 0x00, 0x00, 0x00}}}}},
        {"reports the descriptor does not have",
         {{{0x41, 0x03}, {{0x02}}},         // input 3
          {{0x42, 0x02}, {{0x02}}},         // output 2: the consumer keys have none
          {{0x43, 0x01}, {{0x02}}},         // feature 1
          {{0x42, 0x07}, {{0x02}}},         // output 7
          {{0x42, 0x01}, {{0x03}}},         // output 1: the LEDs are not kept
          {{0x41}, {{0x04}}},               // no report ID
          {{0x40, 0x01}, {{0x04}}},         // no report type
          {{0x49, 0x01, 0x04, 0x00}, {{0xA1, 0x01, 0x00, 0x00, 0x00}}}}},  // input 1, at most 4 bytes
        {"other controls and unknown messages",
         {{{0x13}, {{0x00}}},  // HID_CONTROL suspend
          {{0x14}, {{0x00}}},  // exit suspend
          {{0xA2, 0x01, 0x00}, {{0x00}}},
          {{0x20}, {{0x00}}},
          {{0xF0}, {{0x00}}},
          {{}, {{0x00}}}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each script runs on its own rig, so a protocol or idle rate set by one case cannot
        // change the answers in the next.
        test::ConnectionRig rig;
        rig.controller.setDevice(rig.phone);
        rig.controller.connect();
        // The channels need this time to open. The loop below uses the control channel without
        // checking that it exists.
        rig.dispatch().advance(kSecond);
        rig.dispatch().runPending();
        for (const auto& [request, replies] : c.script) {
            rig.host->clearWrites();
            rig.host->channel(bt::kPSMControl)->remoteSend(request);
            rig.dispatch().runPending();
            std::vector<Data> got;
            // Goes through the writes on both channels, so a stray report on the interrupt channel
            // fails the exchange too.
            for (const auto& write : rig.host->writes()) {
                EXPECT_EQ(write.psm, bt::kPSMControl);
                EXPECT_TRUE(write.sync);
                got.push_back(write.bytes);
            }
            EXPECT_EQ(got, replies) << ::testing::PrintToString(request);
        }
        EXPECT_FALSE(rig.controller.busy()) << "nothing in the script ends the connection";
    }
}

// The same request is made with keys down and again after they are up. Shift shows as 0x02 in the
// modifier byte and key code 0x00, the A key, as usage 0x04 in the first key slot.
TEST_F(Connection, GetReportAnswersWithTheKeysHeldNow) {
    connectPhone();
    controller.processEvent(test::flagsChanged(test::kShiftFlags));
    controller.processEvent(test::keyDown(0x00));
    // The two key events have already written interrupt reports. They must go, or the check that
    // the LED message gets no answer would find them.
    host->clearWrites();
    host->channel(bt::kPSMControl)->remoteSend({0x41, 0x01});
    host->channel(bt::kPSMInterrupt)->remoteSend({0xA2, 0x01, 0x02});  // the LEDs: ignored
    dispatch().runPending();
    EXPECT_EQ(host->writesOn(bt::kPSMControl), (std::vector<Data>{{0xA1, 0x01, 0x02, 0x00, 0x04, 0, 0, 0, 0, 0}}));
    EXPECT_TRUE(host->writesOn(bt::kPSMInterrupt).empty());

    controller.processEvent(test::keyUp(0x00));
    controller.processEvent(test::flagsChanged(0));
    host->clearWrites();
    host->channel(bt::kPSMControl)->remoteSend({0x41, 0x01});
    dispatch().runPending();
    EXPECT_EQ(host->writesOn(bt::kPSMControl), (std::vector<Data>{{0xA1, 0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0}}));
}

// Unlike 0x13 and 0x14 in the script above, 0x15 gets no reply byte. The log must show the unplug
// line first and then the usual teardown lines, and the stored address of the last device must
// survive.
TEST_F(Connection, AVirtualCableUnplugTearsTheConnectionDownAndKeepsTheDevice) {
    connectPhone();
    // Drops the lines logged while connecting, since the log is compared as a whole below.
    takeLog();
    host->clearWrites();
    host->channel(bt::kPSMControl)->remoteSend({0x15});
    dispatch().runPending();
    EXPECT_TRUE(host->writes().empty()) << "HID_CONTROL gets no handshake";
    Lines expected{"'Pixel 7' unplugged the virtual cable, disconnecting."};
    const Lines teardown = teardownLines();
    expected.insert(expected.end(), teardown.begin(), teardown.end());
    EXPECT_EQ(takeLog(), expected);
    expectIdle();
    EXPECT_EQ(config().valueForKey("LastConnectedDevice"), Value(test::kPhoneAddress));
}

// Both settings are moved off their defaults first, so a leftover would show: the answers would
// then be 0xA0, 0x00 for the protocol and 0xA0, 0x20 for the idle rate.
TEST_F(Connection, ANewConnectionStartsInReportProtocol) {
    connectPhone();
    host->channel(bt::kPSMControl)->remoteSend({0x70});
    host->channel(bt::kPSMControl)->remoteSend({0x90, 0x20});
    dispatch().runPending();
    controller.disconnect();
    dispatch().runPending();
    connectPhone();
    host->clearWrites();
    host->channel(bt::kPSMControl)->remoteSend({0x60});
    host->channel(bt::kPSMControl)->remoteSend({0x80});
    dispatch().runPending();
    EXPECT_EQ(host->writesOn(bt::kPSMControl), (std::vector<Data>{{0xA0, 0x01}, {0xA0, 0x00}}));
}

}  // namespace
}  // namespace morvala
