/*
 * Checks where the application sends an event. While the input window is key, key events go to a
 * queue of their own and come out as reports on the interrupt channel; auto-repeats go to the
 * framework's dispatch instead. While another window is key, Command shortcuts become edit
 * actions, and whatever is not handled goes to the normal dispatch. One simulated dispatch drives
 * both application and controller, so reports appear after it has run.
 */
#include "Agent/InputApplication.h"

#include <gtest/gtest.h>

#include "Agent/InputController.h"
#include "tests/Support/FakeInputWindow.h"
#include "tests/Support/InputControllerPorts.h"
#include "tests/Support/KeyboardLink.h"

namespace morvala {
namespace {

using Pairs = std::vector<test::KeyboardLink::Pair>;

// Records what reaches the framework. Setting handles to false makes sendAction answer as if
// nothing had taken the action.
class FakeApplication final : public Application {
public:
    bool sendAction(const std::string& action) override {
        actions.push_back(action);
        return handles;
    }
    void dispatchEvent(const Event& event) override { dispatched.push_back(event.keyCode); }
    bool isActive() const override { return false; }
    void activateIgnoringOtherApps(bool) override {}
    void terminate() override {}

    bool handles = true;
    std::vector<std::string> actions;
    std::vector<std::uint16_t> dispatched;
};

class EventIntake : public ::testing::Test {
protected:
    // The window goes to both sides: the application asks it whether key events belong to the
    // input, and the controller works with it. Without the interrupt channel there would be
    // nowhere to record a report.
    EventIntake() {
        controller.setWindow(&window);
        controller.setChannelInt(link.interrupt);
        app.setInputWindow(&window);
    }
    // Takes the event by value, so the original stays as it was.
    static Event withCharacters(Event e, std::string characters) {
        e.charactersIgnoringModifiers = std::move(characters);
        return e;
    }

    test::KeyboardLink link;
    test::InputControllerPorts ports;
    InputController controller{ports.parts(link.dispatch)};
    test::FakeInputWindow window{&controller};
    FakeApplication framework;
    InputApplication app{link.dispatch, framework};
};

TEST_F(EventIntake, KeyEventsOfTheKeyInputWindowGoToTheEventQueueOnly) {
    app.sendEvent(test::keyDown(0x00));
    app.sendEvent(test::keyUp(0x00));
    EXPECT_TRUE(link.reports().empty()) << "nothing is processed on the main thread";
    link.dispatch.runPending();
    EXPECT_EQ(link.reports(), (Pairs{{0x00, 0x04}, {0x00, 0x00}}));
    EXPECT_TRUE(framework.dispatched.empty());
    EXPECT_EQ(link.dispatch.createdQueueLabels(), std::vector<std::string>{"event-processor"});
}

TEST_F(EventIntake, TheEventQueueIsMadeOnceAndProcessesThereInOrder) {
    std::vector<std::string> labels;
    // The flags alternate between none, Shift and none, so the three reports 0x00, 0x02, 0x00 show
    // that nothing was reordered or merged.
    for (int i = 0; i < 3; ++i) app.sendEvent(test::flagsChanged(i % 2 ? test::kShiftFlags : 0));
    link.dispatch.runPending();
    EXPECT_EQ(link.dispatch.createdQueueLabels().size(), 1u);
    EXPECT_EQ(link.reports(), (Pairs{{0x00, 0x00}, {0x02, 0x00}, {0x00, 0x00}}));
}

TEST_F(EventIntake, AutoRepeatedKeyDownsAreNeverSent) {
    Event repeat = test::keyDown(0x00);
    repeat.isARepeat = true;
    app.sendEvent(test::keyDown(0x00));
    app.sendEvent(repeat);
    app.sendEvent(repeat);
    app.sendEvent(test::keyUp(0x00));
    link.dispatch.runPending();
    EXPECT_EQ(link.reports(), (Pairs{{0x00, 0x04}, {0x00, 0x00}}));
    // The two repeats do not vanish: they reach the normal dispatch, while the first key down and
    // the key up do not.
    EXPECT_EQ(framework.dispatched, (std::vector<std::uint16_t>{0x00, 0x00}));
}

TEST_F(EventIntake, OtherWindowsGetTheEditShortcuts) {
    window.key = false;
    struct Case {
        Event event;
        std::vector<std::string> actions;
        bool dispatched;
    };
    // The modifiers must match exactly: Command alone, or Command with Shift for redo. One more
    // flag, as in 0x180000 or 0x110000, turns the event into an ordinary one, and so does a key
    // up.
    const Case cases[] = {
        {withCharacters(test::keyDown(0x08, 0x100000), "c"), {"copy:"}, false},
        {withCharacters(test::keyDown(0x07, 0x100000), "x"), {"cut:"}, false},
        {withCharacters(test::keyDown(0x09, 0x100000), "v"), {"paste:"}, false},
        {withCharacters(test::keyDown(0x06, 0x100000), "z"), {"undo:"}, false},
        {withCharacters(test::keyDown(0x00, 0x100000), "a"), {"selectAll:"}, false},
        {withCharacters(test::keyDown(0x06, 0x120000), "Z"), {"redo:"}, false},
        {withCharacters(test::keyDown(0x08, 0x180000), "c"), {}, true},  // Command+Option+C
        {withCharacters(test::keyDown(0x08, 0x110000), "c"), {}, true},  // Caps Lock spoils it
        {withCharacters(test::keyUp(0x08, 0x100000), "c"), {}, true},
    };
    for (const auto& c : cases) {
        // The application is shared by all cases, so the records of the previous one have to go
        // first.
        framework.actions.clear();
        framework.dispatched.clear();
        app.sendEvent(c.event);
        EXPECT_EQ(framework.actions, c.actions) << c.event.charactersIgnoringModifiers;
        EXPECT_EQ(!framework.dispatched.empty(), c.dispatched);
    }
    // Runs the queue to show that none of these events was waiting there for the controller.
    link.dispatch.runPending();
    EXPECT_TRUE(link.reports().empty());
}

TEST_F(EventIntake, AnUnhandledShortcutFallsThroughToTheNormalDispatch) {
    window.key = false;
    // An action that nobody takes must not swallow the key: it is tried first, and then the event
    // is dispatched as usual.
    framework.handles = false;
    app.sendEvent(withCharacters(test::keyDown(0x08, 0x100000), "c"));
    EXPECT_EQ(framework.actions, std::vector<std::string>{"copy:"});
    EXPECT_EQ(framework.dispatched, std::vector<std::uint16_t>{0x08});
}

}  // namespace
}  // namespace morvala
