// Real key events: XTest presses keys on an X server of the test's own, Qt delivers them to a
// window, and the translator must give exactly the agent's events.
#include "Platform/Qt/KeyEventTranslator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "Foundation/ConsumerUsages.h"
#include "Foundation/MacKeyCodes.h"
#include "tests/Support/EventPrinter.h"
#include "tests/Support/PrivateDisplay.h"

namespace morvala {

namespace {

using namespace modifier_flags;
using Clock = std::chrono::steady_clock;

// X key codes of a pc105 keyboard.
constexpr std::uint8_t kXA = 38, kXQ = 24, kXShiftL = 50, kXAltR = 108, kXLeft = 113, kXRight = 114, kXUp = 111;
constexpr std::uint8_t kXDown = 116;

// Stores what the translator makes of the key events Qt delivers. It does not pass them on to
// QWidget, so the tests see the translation alone.
class RecordingWindow : public QWidget {
public:
    std::vector<Event> events;

protected:
    void keyPressEvent(QKeyEvent* event) override { record(*event); }
    void keyReleaseEvent(QKeyEvent* event) override { record(*event); }

private:
    void record(const QKeyEvent& event) {
        // One Qt event may give several agent events or none; they are appended in the
        // translator's order.
        for (Event& e : translator_.translate(event)) events.push_back(std::move(e));
    }
    // One translator serves the window for its whole life, so anything it remembers between events
    // carries over from a press to its release.
    KeyEventTranslator translator_;
};

// One display with a German keyboard and one application for the whole program.
class KeyDisplay : public testing::Environment {
public:
    // The order matters: the private server must run and have its layout, and both environment
    // variables must be set, before QApplication is made, because Qt picks its platform and
    // display at that point.
    void SetUp() override {
        display = std::make_unique<test::PrivateDisplay>();
        ASSERT_FALSE(display->name().empty());
        ASSERT_TRUE(display->setLayout("de"));
        setenv("DISPLAY", display->name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // QApplication keeps referring to argc and argv after its constructor, so they must
        // outlive this function.
        static int argc = 1;
        static char name[] = "key_event_translator_tests";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        // A second connection to the same server, apart from Qt's, so injected keys reach the
        // window the way real ones do.
        injector = xcb_connect(display->name().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(injector), 0);
    }
    // The server goes last, since both the injector and the application hold connections to it.
    void TearDown() override {
        xcb_disconnect(injector);
        application.reset();
        display.reset();
    }

    std::unique_ptr<test::PrivateDisplay> display;
    std::unique_ptr<QApplication> application;
    xcb_connection_t* injector = nullptr;
};

KeyDisplay* keyDisplay = nullptr;
// Runs during static initialisation, ahead of main, so googletest knows the environment before it
// starts the tests. Googletest takes ownership and deletes the object; keyDisplay is just a way to
// reach it.
const auto* const kRegistered = testing::AddGlobalTestEnvironment(keyDisplay = new KeyDisplay);

class KeyEventTranslation : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(keyDisplay->application);
        window.resize(100, 60);
        window.show();
        window.activateWindow();
        // The server sends keys to the window with the focus, so keys injected before activation
        // could be lost.
        ASSERT_TRUE(runUntil([&] { return window.isActiveWindow(); }));
    }
    template <class Condition>
    bool runUntil(Condition done, std::chrono::seconds bound = std::chrono::seconds(10)) {
        const auto deadline = Clock::now() + bound;
        while (!done() && Clock::now() < deadline) QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asks once more, so a condition met in the last round before the deadline still counts.
        return done();
    }
    void key(std::uint8_t type, std::uint8_t keyCode) {
        xcb_test_fake_input(keyDisplay->injector, type, keyCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // xcb would otherwise keep the request in its buffer, and the waiting test would see no
        // key.
        xcb_flush(keyDisplay->injector);
    }
    void press(std::uint8_t keyCode) { key(XCB_KEY_PRESS, keyCode); }
    void release(std::uint8_t keyCode) { key(XCB_KEY_RELEASE, keyCode); }
    // Waits for as many events as expected, and a little more for any extra one.
    std::vector<Event> events(std::size_t expected) {
        // A timeout is not reported here; the caller's comparison then fails and shows what did
        // arrive.
        runUntil([&] { return window.events.size() >= expected; });
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        return window.events;
    }

    RecordingWindow window;
};

Event down(std::uint16_t key, std::uint64_t flags, const char* chars, bool repeat = false) {
    return {Event::kKeyDown, key, flags, repeat, chars};
}
Event up(std::uint16_t key, std::uint64_t flags, const char* chars) { return {Event::kKeyUp, key, flags, false, chars}; }
// Modifier keys give this one event type for press and release alike; the flags tell which it was.
Event changed(std::uint16_t key, std::uint64_t flags) { return {Event::kFlagsChanged, key, flags, false, ""}; }

TEST_F(KeyEventTranslation, ALetterAndAShiftedLetter) {
    press(kXA);
    release(kXA);
    press(kXShiftL);
    press(kXA);
    release(kXA);
    release(kXShiftL);
    // Two bits are set together: the general Shift flag and the one for the left key.
    const auto shift = kShift | kLeftShift;
    // A modifier's event carries the flags as they are after the change: Shift going down already
    // has them, and Shift going up has 0.
    EXPECT_EQ(events(6), (std::vector<Event>{down(mac_key::kA, 0, "a"), up(mac_key::kA, 0, "a"), changed(mac_key::kShift, shift),
                                             down(mac_key::kA, shift, "A"), up(mac_key::kA, shift, "A"),
                                             changed(mac_key::kShift, 0)}));
}

TEST_F(KeyEventTranslation, RightAltIsRightOptionAndTypesTheLayoutsCharacter) {
    press(kXAltR);
    press(kXQ);
    release(kXQ);
    release(kXAltR);
    const auto option = kOption | kRightOption;
    // The key code stays that of Q and the Option flags stay set, while the characters are what
    // AltGr and Q type on the German layout.
    EXPECT_EQ(events(4), (std::vector<Event>{changed(mac_key::kRightOption, option), down(mac_key::kQ, option, "@"),
                                             up(mac_key::kQ, option, "@"), changed(mac_key::kRightOption, 0)}));
}

TEST_F(KeyEventTranslation, ArrowsGiveTheirMacKeyCodes) {
    for (const std::uint8_t k : {kXLeft, kXRight, kXUp, kXDown}) {
        press(k);
        release(k);
    }
    // Four arrows, each pressed and released, make eight events: the press of arrow i is at 2 * i
    // and its release right after it, so Right has 2 and 3.
    const auto got = events(8);
    ASSERT_EQ(got.size(), 8u);
    const std::uint16_t expected[] = {mac_key::kLeftArrow, mac_key::kRightArrow, mac_key::kUpArrow, mac_key::kDownArrow};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[2 * i].type, Event::kKeyDown);
        EXPECT_EQ(got[2 * i].keyCode, expected[i]);
        EXPECT_EQ(got[2 * i].modifierFlags, 0u);
        EXPECT_EQ(got[2 * i + 1].type, Event::kKeyUp);
        EXPECT_EQ(got[2 * i + 1].keyCode, expected[i]);
    }
}

// The media keys of a pc105 keyboard in xkeyboard-config's evdev keycodes (evdev code + 8).
TEST_F(KeyEventTranslation, MediaKeysAreSystemDefinedEventsByTheirKeysym) {
    // By the rule above, mute with evdev code 113 becomes 121.
    constexpr std::uint8_t kXMute = 121, kXVolumeDown = 122, kXVolumeUp = 123, kXPlay = 172, kXBack = 166;
    for (std::uint8_t key : {kXVolumeUp, kXVolumeDown, kXMute, kXPlay, kXBack}) {
        press(key);
        release(key);
    }
    // Key code, flags and characters stay empty; the usage and the direction identify the key.
    auto media = [](std::uint16_t usage, bool keyDown) { return Event{Event::kSystemDefined, 0, 0, false, "", usage, keyDown}; };
    EXPECT_EQ(events(10), (std::vector<Event>{media(consumer::kVolumeIncrement, true), media(consumer::kVolumeIncrement, false),
                                              media(consumer::kVolumeDecrement, true), media(consumer::kVolumeDecrement, false),
                                              media(consumer::kMute, true), media(consumer::kMute, false),
                                              media(consumer::kPlayPause, true), media(consumer::kPlayPause, false),
                                              media(consumer::kBack, true), media(consumer::kBack, false)}));
}

TEST_F(KeyEventTranslation, AHeldKeyRepeatsAsMarkedKeyDownsAndIsReleasedOnce) {
    press(kXA);
    // Three events are the first press and at least two repeats, so the key must stay down until
    // then.
    ASSERT_TRUE(runUntil([&] { return window.events.size() >= 3; })) << "the server repeats a held key";
    release(kXA);
    // How many repeats arrive depends on timing, so the wait looks for the final key-up and not
    // for a fixed count.
    ASSERT_TRUE(runUntil([&] { return !window.events.empty() && window.events.back().type == Event::kKeyUp; }));
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    const auto& got = window.events;
    EXPECT_EQ(got.front(), down(mac_key::kA, 0, "a"));
    // Covers everything between the first and the last event, indices 1 to 3 out of five. A key-up
    // among the repeats would fail here, which is how the single release is checked.
    for (std::size_t i = 1; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], down(mac_key::kA, 0, "a", true)) << i;
    EXPECT_EQ(got.back(), up(mac_key::kA, 0, "a"));
}

}  // namespace
}  // namespace morvala
