/*
 * Drives a real input window on an X display and checks what it does to the connection behind it.
 * Keyboard focus moves through real window activation, while key presses and competing grabs come
 * from a second X connection, so they take the same way through the X server as a user's keys.
 * What reaches the device is read from the link's reports, and connection teardown is recognised
 * by its log lines. Two loops must turn: QTest's waits run Qt's events, and tests expecting
 * reports also run the link's dispatch by hand.
 */
#include "UI/InputWindow/InputWindow.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include "Agent/InputApplication.h"
#include "Agent/InputController.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimBundle.h"
#include "tests/Support/InputControllerPorts.h"
#include "tests/Support/KeyboardLink.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/SimProgram.h"
#include "tests/Support/Wait.h"
#include "tests/UI/InputWindowRig.h"

namespace morvala {
namespace {

using test::kWaitMs;

// The window is declared last because it is built from the members above it: they exist before it
// and are destroyed after it. The constructor gives the controller the link's interrupt channel
// before any test body runs.
class InputWindowOnDisplay : public ::testing::Test {
protected:
    // Qt needs its application object before any widget is constructed, and the window is a
    // fixture member, so this has to happen before the first fixture is built.
    static void SetUpTestSuite() { test::qtApplication(); }
    InputWindowOnDisplay() { controller.setChannelInt(link.interrupt); }

    // A timeout here fails the test but returns only from this helper; the lines after the call
    // still run.
    void showAsKey() {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isKeyWindow(); }, kWaitMs));
    }

    test::KeyboardLink link;
    test::InputControllerPorts ports;
    InputController controller{ports.parts(link.dispatch)};
    sim::SimApplication framework;
    InputApplication application{link.dispatch, framework};
    test::SimMachine machine;
    test::SimProgram agent{machine};
    sim::SimBundle bundle;
    // The hot keys claim one key, whatever the modifiers, and note what they were handed.
    struct HotKeysClaimingOneKey final : lnx::GrabbedKeyHandler {
        // Returning true claims the key. The modifier state plays no part in the match and is only
        // noted.
        bool takeGrabbedKey(std::uint8_t keyCode, std::uint16_t state, bool press) override {
            if (keyCode != claimed) return false;
            taken.push_back(std::string(press ? "press " : "release ") + std::to_string(keyCode) + " state " + std::to_string(state));
            return true;
        }
        // X key codes start at 8, so the initial 0 claims no key until a test sets one.
        std::uint8_t claimed = 0;
        std::vector<std::string> taken;
    };
    // A successful call leaves the grab with this connection, so the caller must ungrab or
    // disconnect. A missing reply is reported as frozen, which matches neither of the two statuses
    // the tests look for.
    static std::uint8_t grabStatus(xcb_connection_t* connection, xcb_window_t window) {
        auto* reply = xcb_grab_keyboard_reply(
            connection, xcb_grab_keyboard(connection, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const std::uint8_t status = reply ? reply->status : std::uint8_t{XCB_GRAB_STATUS_FROZEN};
        free(reply);
        return status;
    }
    // Whether some other client holds the keyboard; a probe that got it lets go at once.
    static bool grabbedByAnother(xcb_connection_t* connection, xcb_window_t window) {
        const std::uint8_t status = grabStatus(connection, window);
        // The probe can only ask by trying to grab, so on success it holds the keyboard itself for
        // a moment. The flush matters because xcb buffers requests and the ungrab would otherwise
        // stay in the client.
        if (status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
            xcb_flush(connection);
        }
        return status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    }

    HotKeysClaimingOneKey hotKeys;
    InputWindow window{{application, controller, link.dispatch, agent.config, bundle, hotKeys}};
};

TEST_F(InputWindowOnDisplay, RegistersWithTheApplicationAndTheController) {
    EXPECT_EQ(application.inputWindow(), &window);
    EXPECT_EQ(controller.window(), &window);
    EXPECT_EQ(window.nextResponder(), &controller);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isKeyWindow());
}

TEST_F(InputWindowOnDisplay, IsABorderlessWindowAboveTheOthersThatTakesTheKeyboard) {
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    showAsKey();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &window);
}

// The test keyboard is a separate X client: its fake input enters at the server and comes back to
// the window through Qt's own connection.
TEST_F(InputWindowOnDisplay, KeysPressedInTheWindowReachTheDeviceThroughTheEventQueue) {
    showAsKey();
    constexpr std::uint8_t kXKeyA = 38;  // pc105
    xcb_connection_t* keyboard = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for.
    ASSERT_EQ(xcb_connection_has_error(keyboard), 0);
    xcb_test_fake_input(keyboard, XCB_KEY_PRESS, kXKeyA, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(keyboard, XCB_KEY_RELEASE, kXKeyA, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(keyboard);
    const bool arrived = QTest::qWaitFor(
        [&] {
            // The wait itself turns only Qt's event loop; work queued on the link's dispatch moves
            // on only when run here.
            link.dispatch.runPending();
            return link.reports().size() >= 2;
        },
        kWaitMs);
    // Disconnecting before the assertion keeps the connection from being left open when the
    // assertion returns early.
    xcb_disconnect(keyboard);
    ASSERT_TRUE(arrived);
    // Each pair is the modifier byte and the key usage: 0x04 is A in the HID tables, and the
    // all-zero pair is its release.
    EXPECT_EQ(link.reports(), (std::vector<test::KeyboardLink::Pair>{{0x00, 0x04}, {0x00, 0x00}}));
    EXPECT_EQ(link.dispatch.createdQueueLabels(), std::vector<std::string>{"event-processor"});
}

TEST_F(InputWindowOnDisplay, LosingTheKeyboardToAnotherWindowDisconnects) {
    showAsKey();
    test::LogCapture log;
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isKeyWindow(); }, kWaitMs));
    EXPECT_TRUE(log.contains("Window resigned key status. Hiding window and shutting down in a second..."));
    EXPECT_TRUE(log.contains("Closing INT channel.")) << "the first teardown step runs at once";
}

// The first check follows the show with no event processing between, so key status cannot depend
// on activation having arrived. The last one shows that the later activation does not end it.
TEST_F(InputWindowOnDisplay, IsKeyFromTheMomentItIsShownInFront) {
    window.showWindow();
    EXPECT_TRUE(window.isKeyWindow()) << "before the desktop has handed over the keyboard";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, kWaitMs));
    EXPECT_TRUE(window.isKeyWindow());
}

// A window that takes the keyboard back whenever it loses it, as a desktop that does not hand
// the keyboard to a new window does.
class KeepsTheKeyboard final : public QWidget {
protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // Activation changes are delivered for gain and loss alike; the test for not being active
        // picks out the loss, and the visibility test keeps a hidden window from asking for the
        // keyboard.
        if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) activateWindow();
    }
};

// The other window must be active first, so that it has the keyboard to take back when the input
// window appears.
TEST_F(InputWindowOnDisplay, AWindowThatNeverGetsTheKeyboardDisconnects) {
    test::LogCapture log;
    KeepsTheKeyboard other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow(); }, kWaitMs));
    window.showWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("Closing INT channel."); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isKeyWindow(); }, kWaitMs));
    EXPECT_TRUE(other.isActiveWindow());
}

// A device hot key is still held (its grab active) when the window it brought up becomes key:
// the window takes the whole keyboard as soon as the hot key lets go, and the connection goes on.
TEST_F(InputWindowOnDisplay, AGlobalHotKeyHoldingTheKeyboardForAMomentEndsNoConnectionAndTheWindowGrabsAfterIt) {
    test::LogCapture log;
    xcb_connection_t* grabber = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(grabber), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(grabber)).data->root;
    // This grab stands in for the held hot key and lasts until the explicit ungrab below, past the
    // moment the window becomes active.
    ASSERT_EQ(grabStatus(grabber, root), XCB_GRAB_STATUS_SUCCESS);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, kWaitMs));
    xcb_ungrab_keyboard(grabber, XCB_CURRENT_TIME);
    xcb_flush(grabber);
    // Polled, because the window can get its grab only after the release. A probe that wins lets
    // go again, leaving the keyboard free for the window's next attempt.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grabbedByAnother(grabber, root); }, kWaitMs))
        << "the window holds the keyboard once the hot key let go";
    EXPECT_TRUE(window.isKeyWindow());
    xcb_disconnect(grabber);
    // Checked last, so that a teardown begun at any point during the waits above would show.
    EXPECT_FALSE(log.contains("Window resigned key status. Hiding window and shutting down in a second..."));
    EXPECT_FALSE(log.contains("Closing INT channel."));
}

// While key the window holds the whole keyboard: no other client can take it, the desktop's
// media-key grabs included; losing the key status lets it go.
TEST_F(InputWindowOnDisplay, TheKeyWindowHoldsTheWholeKeyboardAndLetsGoWhenItResigns) {
    showAsKey();
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    EXPECT_TRUE(QTest::qWaitFor([&] { return grabbedByAnother(other, root); }, kWaitMs));
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isKeyWindow(); }, kWaitMs));
    // Tried once without waiting: the grab must already be gone when the key status is. The grab
    // gained here ends with the disconnect below.
    EXPECT_EQ(grabStatus(other, root), XCB_GRAB_STATUS_SUCCESS) << "the grab went with the key status";
    xcb_disconnect(other);
}

// Under the window's grab the hot keys' own grabs cannot fire: the window hands them their keys.
TEST_F(InputWindowOnDisplay, UnderItsGrabAHotKeysCombinationGoesToTheHotKeysAndNotToTheDevice) {
    showAsKey();
    constexpr std::uint8_t kXKeyLeftControl = 37, kXKeyP = 33, kXKeyA = 38;  // pc105
    hotKeys.claimed = kXKeyP;
    xcb_connection_t* keyboard = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(keyboard), 0);
    // Control is pressed around P, and A follows once both are up. A serves as the end marker: its
    // reports come after anything P could have caused.
    for (const auto& [type, key] : {std::pair{XCB_KEY_PRESS, kXKeyLeftControl}, {XCB_KEY_PRESS, kXKeyP}, {XCB_KEY_RELEASE, kXKeyP},
                                    {XCB_KEY_RELEASE, kXKeyLeftControl}, {XCB_KEY_PRESS, kXKeyA}, {XCB_KEY_RELEASE, kXKeyA}})
        xcb_test_fake_input(keyboard, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(keyboard);
    const bool arrived = QTest::qWaitFor(
        [&] {
            link.dispatch.runPending();
            return link.reports().size() >= 4;
        },
        kWaitMs);
    xcb_disconnect(keyboard);
    ASSERT_TRUE(arrived);
    // In order: left Control down (modifier bit 0x01), Control up, A down, A up. A P that leaked
    // through would stand second, between the two Control reports.
    EXPECT_EQ(link.reports(), (std::vector<test::KeyboardLink::Pair>{{0x01, 0x00}, {0x00, 0x00}, {0x00, 0x04}, {0x00, 0x00}}))
        << "Control reaches the device, P does not";
    // State 4 is X's Control mask. It is set on the release too, since Control goes up only after
    // P.
    EXPECT_EQ(hotKeys.taken, (std::vector<std::string>{"press 33 state 4", "release 33 state 4"}));
}

TEST_F(InputWindowOnDisplay, AModifierReleasedWhileAHotKeyHoldsTheKeyboardIsReleasedOnTheDevice) {
    showAsKey();
    constexpr std::uint8_t kXKeyLeftControl = 37;  // pc105
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    // Waits for a running total, not for new reports: 1 is the Control press, 2 adds its release.
    auto reportsArrive = [&](std::size_t n) {
        return QTest::qWaitFor(
            [&] {
                link.dispatch.runPending();
                return link.reports().size() >= n;
            },
            kWaitMs);
    };
    xcb_test_fake_input(other, XCB_KEY_PRESS, kXKeyLeftControl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(other);
    // The press must have been reported before the keyboard changes hands, so that the device has
    // a held Control to release.
    ASSERT_TRUE(reportsArrive(1));
    // The release goes to the client that holds the keyboard, not to the window.
    free(xcb_grab_keyboard_reply(other, xcb_grab_keyboard(other, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    xcb_test_fake_input(other, XCB_KEY_RELEASE, kXKeyLeftControl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_ungrab_keyboard(other, XCB_CURRENT_TIME);
    xcb_flush(other);
    const bool released = reportsArrive(2);
    xcb_disconnect(other);
    ASSERT_TRUE(released);
    // The second pair clears the modifier byte, so Control does not stay down on the device.
    EXPECT_EQ(link.reports(), (std::vector<test::KeyboardLink::Pair>{{0x01, 0x00}, {0x00, 0x00}}));
}

TEST_F(InputWindowOnDisplay, HidingTheWindowEndsNoConnection) {
    showAsKey();
    test::LogCapture log;
    window.hide();
    // An absence gives nothing to wait for, so a fixed 50 ms of event processing lets the effects
    // of hiding arrive before the log is checked.
    QTest::qWait(50);
    EXPECT_FALSE(log.contains("Closing INT channel."));
}

}  // namespace
}  // namespace morvala
