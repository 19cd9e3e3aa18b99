// The agent built from its parts on the simulated platform, taking one request from end to end:
// a device hot key connects, the host is answered, a key press reaches it, focus loss ends it;
// then the preferences program connects the same device over the message port.
#include <gtest/gtest.h>

#include "Agent/InputApplication.h"
#include "tests/Agent/AgentShellRig.h"
#include "tests/Support/KeyboardLink.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;
using Reports = std::vector<Data>;

TEST(AgentEndToEnd, OneRequestFromHotKeyToTeardownAndAgainOverTheMessagePort) {
    test::AgentShellRig agent;
    InputApplication application(agent.dispatch(), agent.application);
    application.setInputWindow(&agent.window);
    auto host = agent.host;

    Value paste = Value::dictionary();
    paste.set("action", "PasteHotkey");
    paste.set("title", "Paste");
    paste.set("dictionary", test::AgentShellRig::combo(9));
    paste.set("data", 1);
    agent.preferences.config.setValue(Value(Array{paste}), "altHotKeys");
    agent.preferences.config.setValue(true, "EnableSoundEffects");
    agent.storeDevices({test::AgentShellRig::deviceEntry("00-1b-dc-0a-0b-0c", "A", test::AgentShellRig::combo(0))});
    agent.launch();
    agent.dispatch().runPending();
    agent.takeLog();

    // Device A's hot key: nothing is connected and Bluetooth is on.
    ASSERT_TRUE(agent.hotKeys.press("00-1b-dc-0a-0b-0c"));
    EXPECT_EQ(agent.controller.device()->title(), "A");
    EXPECT_EQ(agent.hotKeys.registeredIdentifiers(), (Lines{"00-1b-dc-0a-0b-0c", "PasteHotkey"}));
    EXPECT_EQ(agent.application.activations, 1);
    agent.dispatch().runPending();
    EXPECT_EQ(agent.preferences.config.valueForKey("LastConnectedDevice"), Value("00-1b-dc-0a-0b-0c"));
    EXPECT_TRUE(host->openAttempts().empty());

    const std::uint64_t opened = agent.dispatch().now() + seconds(1.0);
    agent.dispatch().advanceSeconds(1.0);
    agent.dispatch().runPending();
    EXPECT_EQ(host->openAttempts(), (std::vector<std::uint16_t>{bt::kPSMControl, bt::kPSMInterrupt}));
    EXPECT_FALSE(agent.controller.busy());
    ASSERT_EQ(agent.sound.played.size(), 1u);
    EXPECT_EQ(agent.sound.played[0].name, "Click.wav");
    EXPECT_EQ(agent.sound.played[0].time, opened);

    // The host asks for the report protocol and gets the handshake byte.
    host->channel(bt::kPSMControl)->remoteSend({0x71});
    agent.dispatch().runPending();
    EXPECT_EQ(host->writesOn(bt::kPSMControl), Reports{{0x00}});

    // "a" typed into the input window goes through the event queue.
    application.sendEvent(test::keyDown(0x00));
    application.sendEvent(test::keyUp(0x00));
    agent.dispatch().runPending();
    EXPECT_EQ(host->writesOn(bt::kPSMInterrupt),
              (Reports{{0xA1, 0x01, 0x00, 0x00, 0x04, 0, 0, 0, 0, 0}, {0xA1, 0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0}}));

    // Another window takes the focus: the chain runs down to idle.
    agent.window.key = false;
    agent.controller.windowDidResignKey();
    agent.dispatch().runPending();
    EXPECT_EQ(agent.controller.device(), nullptr);
    EXPECT_FALSE(agent.controller.busy());
    const Lines log = agent.takeLog();
    EXPECT_EQ(log.front(), "We are connected to 'A'");
    EXPECT_EQ(log.back(), "We are disconnected");

    // The preferences program asks for the same device by address.
    Interop preferences(agent.ports);
    Value request = Value::dictionary();
    request.set("device", "00-1B-DC-0A-0B-0C");
    EXPECT_EQ(interop_request(preferences, "connect", &request), 0);
    EXPECT_EQ(request.count(), 1u);
    agent.window.key = true;
    agent.dispatch().advanceSeconds(1.0);
    agent.dispatch().runPending();
    EXPECT_EQ(agent.controller.channelInt(), host->channel(bt::kPSMInterrupt));
    EXPECT_FALSE(agent.controller.busy());
}

}  // namespace
}  // namespace morvala
