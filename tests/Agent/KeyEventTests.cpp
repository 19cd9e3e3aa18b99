/*
 * Feeds key events to an InputController and compares the reports that it writes to a simulated
 * interrupt channel. Each report is seen as a pair, the modifier byte and the usage of the pressed
 * key. Events are handled during the call, while pasting and the typing indicator go on through
 * the dispatch queue, so those tests move the time by hand. The controller remembers the held key
 * and the modifiers from one event to the next, which is why the order of events in a test
 * matters.
 */
#include <gtest/gtest.h>

#include "Agent/InputController.h"
#include "tests/Support/FakeInputWindow.h"
#include "tests/Support/InputControllerPorts.h"
#include "tests/Support/KeyboardLink.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestLayouts.h"

namespace morvala {
namespace {

using test::flagsChanged;
using test::keyDown;
using test::keyUp;
using Pairs = std::vector<test::KeyboardLink::Pair>;

class KeyEvents : public ::testing::Test {
protected:
    KeyEvents() {
        controller.setWindow(&window);
        controller.awakeFromNib();
        controller.setChannelInt(link.interrupt);
        // The layout lets pasted characters be turned into keys, which the test of deferred text
        // depends on.
        sources.current = test::sourceWith(test::lettersLayout());
    }
    void feed(const std::vector<Event>& events) {
        for (const auto& e : events) controller.processEvent(e);
    }

    // The order of these members matters: the input sources and the controller use the link's
    // queue, and the window takes the controller's address.
    test::KeyboardLink link;
    sim::SimInputSources sources{link.dispatch};
    test::InputControllerPorts ports;
    InputController controller{ports.parts(link.dispatch, {.inputSources = &sources})};
    test::FakeInputWindow window{&controller};
};

struct Sequence {
    const char* name;
    std::vector<Event> events;
    Pairs reports;
};

TEST(KeySequences, EachEventWritesOneReport) {
    // Key code 0x00 is usage 0x04, 0x0B is 0x05 and 0x33 is Backspace, 0x2A. Shift is bit 0x02 and
    // Command 0x08. Where a press goes out without modifiers they are still remembered, so the
    // release after Command+Delete reports 0x08 again.
    const Sequence cases[] = {
        {"Shift+A",
         {flagsChanged(test::kShiftFlags), keyDown(0x00, test::kShiftFlags), keyUp(0x00, test::kShiftFlags), flagsChanged(0)},
         {{0x02, 0x00}, {0x02, 0x04}, {0x02, 0x00}, {0x00, 0x00}}},
        {"Command+Delete is a bare Backspace",
         {flagsChanged(test::kCommandFlags), keyDown(0x33), keyUp(0x33), flagsChanged(0)},
         {{0x08, 0x00}, {0x00, 0x2A}, {0x08, 0x00}, {0x00, 0x00}}},
        {"held Backspace stays across a modifier change",
         {keyDown(0x33), flagsChanged(test::kCommandFlags)},
         {{0x00, 0x2A}, {0x08, 0x2A}}},
        {"a newer key replaces the held one and any release empties the slot",
         {keyDown(0x00), keyDown(0x0B), keyUp(0x00), keyUp(0x0B)},
         {{0x00, 0x04}, {0x00, 0x05}, {0x00, 0x00}, {0x00, 0x00}}},
        {"usage 0x00 presses nothing, without modifiers",
         {flagsChanged(test::kShiftFlags), keyDown(0x3F), keyUp(0x3F)},
         {{0x02, 0x00}, {0x00, 0x00}, {0x02, 0x00}}},
        {"Caps Lock alone keeps the held key and sets no bit",
         {keyDown(0x00), flagsChanged(test::kCapsLockFlags)},
         {{0x00, 0x04}, {0x00, 0x04}}},
        {"key codes beyond the table press usage 0xFF without modifiers",
         {flagsChanged(test::kShiftFlags), keyDown(0x80)},
         {{0x02, 0x00}, {0x00, 0xFF}}},
        {"other event types write nothing",
         {Event{1, 0x00, 0, false, {}}, Event{14, 0x00, 0, false, {}}},
         {}},
    };
    for (const auto& c : cases) {
        // A new link and controller for each case, so no held key or modifier carries over from
        // the one before.
        test::KeyboardLink link;
        test::InputControllerPorts ports;
        InputController controller{ports.parts(link.dispatch)};
        controller.setChannelInt(link.interrupt);
        for (const auto& e : c.events) controller.processEvent(e);
        EXPECT_EQ(link.reports(), c.reports) << c.name;
    }
}

TEST_F(KeyEvents, WithoutAnInterruptChannelEventsAreDroppedBeforeTheyChangeState) {
    test::LogCapture log;
    controller.setChannelInt(nullptr);
    feed({keyDown(0x00)});
    controller.setChannelInt(link.interrupt);
    feed({flagsChanged(test::kShiftFlags)});
    // Had the dropped press been remembered, this report would be {0x02, 0x04}.
    EXPECT_EQ(link.reports(), (Pairs{{0x02, 0x00}}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KeyEvents, WhilePastingEventsAreRefusedAndStateIsKept) {
    test::LogCapture log;
    feed({keyDown(0x00)});
    controller.updatePastingState(true);
    // The new pasting state takes effect when the queue runs.
    link.dispatch.runPending();
    feed({keyDown(0x0B), flagsChanged(test::kShiftFlags)});
    EXPECT_EQ(controller.keycode(), 0x04);
    EXPECT_EQ(controller.modifiers(), 0x00);
    // One line for each of the two refused events.
    EXPECT_EQ(log.lines(), (std::vector<std::string>(2, "We're busy typing pasteboard. Try later.")));

    controller.updatePastingState(false);
    link.dispatch.runPending();
    // Neither refused event left a trace: the report adds Shift to the key 0x04 held since before
    // the paste.
    feed({flagsChanged(test::kShiftFlags)});
    EXPECT_EQ(link.reports(), (Pairs{{0x00, 0x04}, {0x02, 0x04}}));
}

TEST_F(KeyEvents, DeferredTextStartsRightAfterTheReportThatReleasesTheLastModifier) {
    feed({flagsChanged(test::kCommandShiftFlags)});
    controller.setStringToPaste("hi");
    // Shift goes first and Command stays down, so the text must still wait, even after a full
    // second.
    feed({keyDown(0x00, test::kCommandShiftFlags), keyUp(0x00, test::kCommandShiftFlags), flagsChanged(test::kCommandFlags)});
    link.dispatch.advanceSeconds(1.0);
    EXPECT_FALSE(controller.pasting());
    EXPECT_EQ(controller.stringToPaste(), "hi");

    feed({flagsChanged(0)});
    // The text is taken at once, but pasting starts with the next run of the queue.
    EXPECT_EQ(controller.stringToPaste(), "");
    link.dispatch.runPending();
    EXPECT_TRUE(controller.pasting());
    feed({keyDown(0x00)});  // refused while the text is typed
    link.dispatch.advanceSeconds(1.0);
    EXPECT_FALSE(controller.pasting());
    // The first five pairs belong to the events fed above. Then "h" and "i" are pressed as 0x0B
    // and 0x0C, each followed by a release, and one more empty report closes the paste.
    EXPECT_EQ(link.reports(), (Pairs{{0x0A, 0x00}, {0x0A, 0x04}, {0x0A, 0x00}, {0x08, 0x00}, {0x00, 0x00},
                                     {0x00, 0x0B}, {0x00, 0x00}, {0x00, 0x0C}, {0x00, 0x00}, {0x00, 0x00}}));

    feed({keyDown(0x00), keyUp(0x00)});
    link.dispatch.advanceSeconds(1.0);
    EXPECT_EQ(link.reports().size(), 12u);  // nothing typed a second time
}

TEST_F(KeyEvents, TwoReleasesWithinASecondStartTheTypingIndicatorWhichStopsASecondAfterTheLast) {
    auto& d = link.dispatch;
    feed({keyDown(0x00), keyUp(0x00)});
    d.runPending();
    EXPECT_FALSE(window.view.typing());

    d.advanceSeconds(0.5);
    feed({keyDown(0x0B), keyUp(0x0B)});
    d.runPending();
    EXPECT_TRUE(window.view.typing());

    // The second release came at 0.5 seconds, so the indicator must last until 1.5.
    d.advanceSeconds(0.999);
    EXPECT_TRUE(window.view.typing());
    d.advanceSeconds(0.001);
    EXPECT_FALSE(window.view.typing());
    EXPECT_EQ(window.view.typingChanges, (std::vector<bool>{true, false}));
}

TEST_F(KeyEvents, ReleasesFurtherApartThanASecondDoNotStartTheIndicator) {
    auto& d = link.dispatch;
    feed({keyDown(0x00), keyUp(0x00)});
    d.advanceSeconds(1.5);
    feed({keyDown(0x00), keyUp(0x00)});
    // Long enough to show that no indicator starts late either.
    d.advanceSeconds(3.0);
    EXPECT_TRUE(window.view.typingChanges.empty());
}

TEST_F(KeyEvents, KeyDownsAndModifierChangesDoNotExtendTheIndicator) {
    auto& d = link.dispatch;
    feed({keyDown(0x00), keyUp(0x00)});
    d.advanceSeconds(0.2);
    feed({keyDown(0x00), keyUp(0x00)});
    d.advanceSeconds(0.8);
    feed({keyDown(0x00), flagsChanged(test::kShiftFlags)});
    d.advanceSeconds(0.2);
    // The last release was at 0.2 seconds and the time is now 1.2, so the indicator has just
    // stopped. If the events at 1.0 had extended it, the final false would be missing.
    EXPECT_EQ(window.view.typingChanges, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace morvala
