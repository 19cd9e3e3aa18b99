/*
 * Covers the extra hot keys that the controller reads from the settings, and what pressing them
 * does. Registration walks the stored list, makes a hot key for each usable entry and registers it
 * while the center is paused; unregistration takes them out in the same way and empties the
 * controller's list. A refusal by the center may cost one hot key, but must not stop the others or
 * leave the center paused. Pressing the paste hot key needs a device, and its text waits while
 * modifiers are held. The last test covers the layout switch, which goes out on the interrupt
 * channel.
 */
#include <gtest/gtest.h>

#include "Agent/InputController.h"
#include "Common/Device.h"
#include "Foundation/HotKeyDictionary.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimPasteboard.h"
#include "tests/Support/FakeInputWindow.h"
#include "tests/Support/InputControllerPorts.h"
#include "tests/Support/KeyboardLink.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/SimProgram.h"

namespace morvala {
namespace {

// Builds an entry as the settings store it. Leaving out the data gives the kind that registration
// passes over.
Value entry(const char* action, const char* title, bool withData, std::uint16_t keyCode = mac_key::kV) {
    Value e = Value::dictionary();
    e.set("action", action);
    e.set("title", title);
    e.set("dictionary", makeHotKeyDictionary({keyCode, modifier_flags::kCommand | modifier_flags::kOption, ""}));
    // The presence of the key is what counts; zero is enough for the entry to be registered.
    if (withData) e.set("data", 0);
    return e;
}

class AltHotkeys : public ::testing::Test {
protected:
    AltHotkeys() {
        controller.setWindow(&window);
        controller.awakeFromNib();
    }
    // Stores a deep copy, so the test's own list and the settings share no containers, and then
    // lets the controller read it from there.
    void registerAll() {
        program.config.setValue(altHotKeys.deepCopy(), "altHotKeys");
        controller.registerAltHotkeys();
    }
    // Reduces the controller's list to identifiers, in order, so it can be compared directly with
    // the center's.
    std::vector<std::string> registered() const {
        std::vector<std::string> out;
        for (const auto& k : controller.registeredAltHotkeys()) out.push_back(k->identifier());
        return out;
    }

    test::SimMachine machine;
    test::SimProgram program{machine};
    test::KeyboardLink link;
    sim::SimHotKeys center;
    sim::SimPasteboard pasteboard;
    test::InputControllerPorts ports;
    InputController controller{ports.parts(link.dispatch, {.config = &program.config, .hotKeys = &center, .pasteboard = &pasteboard})};
    test::FakeInputWindow window{&controller};
    Value altHotKeys = Value::array();
};

TEST_F(AltHotkeys, EntriesWithoutDataAreSkippedAndTheOthersRegisteredInOrder) {
    altHotKeys.append(entry("Skipped", "skipped", false));
    altHotKeys.append(entry("PasteHotkey", "Paste", true));
    altHotKeys.append(entry("Other", "Other", true, mac_key::kO));
    test::LogCapture log;
    registerAll();

    // Making a hot key happens outside the pause; just the registration itself is enclosed by
    // pause and resume, separately for each entry.
    EXPECT_EQ(center.calls(), (std::vector<std::string>{"make PasteHotkey", "pause", "register PasteHotkey", "resume",
                                                        "make Other", "pause", "register Other", "resume"}));
    EXPECT_EQ(registered(), (std::vector<std::string>{"PasteHotkey", "Other"}));
    EXPECT_EQ(center.registeredIdentifiers(), registered());
    // Index 0 here matches index 1 of the list, because the skipped entry takes no place among the
    // registered ones.
    EXPECT_EQ(controller.registeredAltHotkeys()[0]->keyCombo(), altHotKeys.at(1)["dictionary"]);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Trying to register hotkey " + altHotKeys.at(1).description(),
                                                     "Hotkey Paste has been registered!!!",
                                                     "Trying to register hotkey " + altHotKeys.at(2).description(),
                                                     "Hotkey Other has been registered!!!"}));
}

TEST_F(AltHotkeys, ARefusedHotKeyIsSkippedAfterItsTwoLogLinesAndTheCenterIsResumed) {
    using Thrown = sim::SimHotKeys::Thrown;
    struct Case {
        const char* refusedOperation;
        Thrown thrown;
    };
    // Each of the three steps fails once with a standard exception and once with a foreign one. A
    // handler for std::exception alone would let the foreign kind escape.
    for (const Case c : {Case{"make", Thrown::StandardException}, Case{"register", Thrown::StandardException},
                         Case{"pause", Thrown::StandardException}, Case{"make", Thrown::Foreign},
                         Case{"register", Thrown::Foreign}, Case{"pause", Thrown::Foreign}}) {
        SCOPED_TRACE(std::string(c.refusedOperation) + (c.thrown == Thrown::Foreign ? " foreign" : " standard"));
        // Every case gets its own center and controller, so a refusal set for one step cannot
        // affect the next case.
        sim::SimHotKeys refusing;
        refusing.refuse(c.refusedOperation, std::string(c.refusedOperation) == "pause" ? "" : "Bad", c.thrown);
        InputController refused{ports.parts(link.dispatch, {.config = &program.config, .hotKeys = &refusing})};
        program.config.setValue(Value(Array{entry("Bad", "Bad", true)}), "altHotKeys");
        test::LogCapture log;
        EXPECT_NO_THROW(refused.registerAltHotkeys());
        // The log reads the same for a refused entry as for a registered one, so the controller's
        // list is what tells them apart.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Trying to register hotkey " + entry("Bad", "Bad", true).description(),
                                                         "Hotkey Bad has been registered!!!"}));
        EXPECT_TRUE(refused.registeredAltHotkeys().empty());
        // Resuming has to happen on the failing path too, since the center serves the other hot
        // keys as well.
        EXPECT_FALSE(refusing.paused());
        EXPECT_NO_THROW(refused.unregisterAltHotkeys());
    }

    // The refused entry stands first, to show that the loop goes on to the one after it.
    center.refuse("register", "Bad");
    altHotKeys.append(entry("Bad", "Bad", true));
    altHotKeys.append(entry("PasteHotkey", "Paste", true));
    registerAll();
    EXPECT_EQ(registered(), (std::vector<std::string>{"PasteHotkey"}));
    EXPECT_EQ(center.registeredIdentifiers(), registered());
    EXPECT_FALSE(center.paused());
}

TEST_F(AltHotkeys, UnregistrationRemovesEachHotKeyAndLaterRunsFindNothing) {
    altHotKeys.append(entry("PasteHotkey", "Paste", true));
    altHotKeys.append(entry("Other", "Other", true, mac_key::kO));
    registerAll();
    center.clearCalls();
    // The failure is placed on the first of two hot keys, so the calls below prove that the second
    // is still removed.
    center.refuse("unregister", "PasteHotkey", sim::SimHotKeys::Thrown::Foreign);

    EXPECT_NO_THROW(controller.unregisterAltHotkeys());
    EXPECT_EQ(center.calls(), (std::vector<std::string>{"pause", "unregister PasteHotkey", "resume", "pause",
                                                        "unregister Other", "resume"}));
    // The controller forgets both, even the one that the center refused to give up and still
    // holds. A later run therefore has nothing to retry and makes no calls.
    EXPECT_TRUE(registered().empty());
    EXPECT_EQ(center.registeredIdentifiers(), (std::vector<std::string>{"PasteHotkey"}));
    EXPECT_FALSE(center.paused());

    center.clearCalls();
    controller.unregisterAltHotkeys();
    EXPECT_TRUE(center.calls().empty());
}

TEST_F(AltHotkeys, WithoutAListNothingIsRegistered) {
    // Two ways to have no list: no value at all, and then a value of the wrong type. Neither may
    // reach the center.
    controller.registerAltHotkeys();  // the store holds no list
    altHotKeys = Value("not a list");
    registerAll();
    EXPECT_TRUE(center.calls().empty());
    EXPECT_TRUE(registered().empty());
}

TEST_F(AltHotkeys, PastingWithoutADeviceIsRefusedWithoutReadingThePasteboard) {
    altHotKeys.append(entry("PasteHotkey", "Paste", true));
    registerAll();
    pasteboard.text = "hello";
    test::LogCapture log;
    ASSERT_TRUE(center.press("PasteHotkey"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Wont perform hotkey operation, because there is no device connection"}));
    // The check for a device comes before the read, so the user's clipboard is not touched when
    // the text could not be sent.
    EXPECT_EQ(pasteboard.reads, 0);
}

TEST_F(AltHotkeys, OnlyThePasteHotkeyReadsThePasteboardAndTooLongATextIsAnError) {
    altHotKeys.append(entry("PasteHotkey", "Paste", true));
    altHotKeys.append(entry("Other", "Other", true, mac_key::kO));
    registerAll();
    controller.setDevice(Device::device());
    controller.setChannelInt(link.interrupt);

    // The hot key is delivered, but its action is not the paste, so the clipboard stays unread
    // even with a device connected.
    ASSERT_TRUE(center.press("Other"));
    EXPECT_EQ(pasteboard.reads, 0);

    ASSERT_TRUE(center.press("PasteHotkey"));  // nothing on the pasteboard
    // An empty clipboard is read and then dropped quietly: the error list further down holds
    // nothing but the complaint about length.
    EXPECT_EQ(pasteboard.reads, 1);

    // The last character takes two bytes in UTF-8 but counts as one unit, so the text is one unit
    // over the limit.
    pasteboard.text = std::string(1024, 'a') + "\u00e9";  // 1025 units
    // With modifiers held, an accepted text would wait in stringToPaste(). That it is empty
    // afterwards shows that the long text was refused, not already typed.
    controller.processEvent(test::flagsChanged(test::kCommandShiftFlags));
    center.press("PasteHotkey");
    link.dispatch.runPending();
    EXPECT_EQ(window.view.errors, (std::vector<std::string>{"The clipboard holds more than 1024 characters"}));
    EXPECT_EQ(controller.stringToPaste(), "");
}

TEST_F(AltHotkeys, APasteWhileModifiersAreHeldWaitsForTheirRelease) {
    altHotKeys.append(entry("PasteHotkey", "Paste", true));
    registerAll();
    controller.setDevice(Device::device());
    controller.setChannelInt(link.interrupt);
    controller.processEvent(test::flagsChanged(test::kCommandShiftFlags));
    pasteboard.text = "first";
    center.press("PasteHotkey");
    // Exactly at the limit, so it is accepted. It also replaces the first text instead of being
    // appended to it, as just one paste can wait.
    pasteboard.text = std::string(1024, 'b');
    center.press("PasteHotkey");
    EXPECT_EQ(controller.stringToPaste(), std::string(1024, 'b'));
    // The text is stored, but typing must not begin while Command and Shift are down, since they
    // would turn the characters into shortcuts on the host.
    EXPECT_FALSE(controller.pasting());
}

TEST_F(AltHotkeys, ALayoutChangePressesTheSwitchCombinationOnlyWhileConnected) {
    test::LogCapture log;
    // Without an interrupt channel the call does nothing at all and does not even log.
    controller.sendLayoutChanged();
    EXPECT_TRUE(link.reports().empty());
    EXPECT_TRUE(log.lines().empty());

    controller.setChannelInt(link.interrupt);
    // Leaves Shift and a key held, so that the checks at the end have a state that the switch
    // could have overwritten.
    controller.processEvent(test::flagsChanged(test::kShiftFlags));
    controller.processEvent(test::keyDown(0x00, test::kShiftFlags));
    controller.sendLayoutChanged();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Sending layout update"}));
    // The first two pairs come from the held keys. The switch then adds its press, 0x80 with 0x2C,
    // and a report with everything released.
    EXPECT_EQ(link.reports(), (std::vector<test::KeyboardLink::Pair>{{0x02, 0x00}, {0x02, 0x04}, {0x80, 0x2C}, {0x00, 0x00}}));
    // The switch is sent past the tracked state: modifiers and key code still describe what the
    // user holds.
    EXPECT_EQ(controller.modifiers(), 0x02);
    EXPECT_EQ(controller.keycode(), 0x04);
}

}  // namespace
}  // namespace morvala
