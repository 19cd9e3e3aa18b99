#include "UI/InputWindow/InputWindow.h"

#include <QApplication>
#include <QTest>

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

class InputWindowOnDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::qtApplication(); }
    InputWindowOnDisplay() { controller.setChannelInt(link.interrupt); }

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
    InputWindow window{{application, controller, link.dispatch, agent.config, bundle}};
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

TEST_F(InputWindowOnDisplay, KeysPressedInTheWindowReachTheDeviceThroughTheEventQueue) {
    showAsKey();
    constexpr std::uint8_t kXKeyA = 38;  // pc105
    xcb_connection_t* keyboard = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(keyboard), 0);
    xcb_test_fake_input(keyboard, XCB_KEY_PRESS, kXKeyA, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(keyboard, XCB_KEY_RELEASE, kXKeyA, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(keyboard);
    const bool arrived = QTest::qWaitFor(
        [&] {
            link.dispatch.runPending();
            return link.reports().size() >= 2;
        },
        kWaitMs);
    xcb_disconnect(keyboard);
    ASSERT_TRUE(arrived);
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

TEST_F(InputWindowOnDisplay, IsKeyFromTheMomentItIsShownInFront) {
    window.showWindow();
    EXPECT_TRUE(window.isKeyWindow()) << "before the desktop has handed over the keyboard";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, kWaitMs));
    EXPECT_TRUE(window.isKeyWindow());
}

TEST_F(InputWindowOnDisplay, AWindowThatNeverGetsTheKeyboardDisconnects) {
    test::LogCapture log;
    QWidget other;
    window.showWindow();
    other.show();
    other.activateWindow();  // the keyboard goes to the other window instead
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("Closing INT channel."); }, kWaitMs));
    EXPECT_FALSE(window.isKeyWindow());
}

TEST_F(InputWindowOnDisplay, AGlobalHotKeyHoldingTheKeyboardForAMomentEndsNoConnection) {
    showAsKey();
    test::LogCapture log;
    // What a passive key grab does while its combination is held.
    xcb_connection_t* grabber = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(grabber), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(grabber)).data->root;
    free(xcb_grab_keyboard_reply(grabber, xcb_grab_keyboard(grabber, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    // Long enough for the toolkit to take the window for inactive, as short as a key press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isActiveWindow(); }, kWaitMs));
    xcb_ungrab_keyboard(grabber, XCB_CURRENT_TIME);
    xcb_flush(grabber);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isKeyWindow(); }, kWaitMs));
    xcb_disconnect(grabber);
    EXPECT_FALSE(log.contains("Window resigned key status. Hiding window and shutting down in a second..."));
    EXPECT_FALSE(log.contains("Closing INT channel."));
}

TEST_F(InputWindowOnDisplay, AModifierReleasedWhileAHotKeyHoldsTheKeyboardIsReleasedOnTheDevice) {
    showAsKey();
    constexpr std::uint8_t kXKeyLeftControl = 37;  // pc105
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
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
    ASSERT_TRUE(reportsArrive(1));
    // The release goes to the client that holds the keyboard, not to the window.
    free(xcb_grab_keyboard_reply(other, xcb_grab_keyboard(other, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    xcb_test_fake_input(other, XCB_KEY_RELEASE, kXKeyLeftControl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_ungrab_keyboard(other, XCB_CURRENT_TIME);
    xcb_flush(other);
    const bool released = reportsArrive(2);
    xcb_disconnect(other);
    ASSERT_TRUE(released);
    EXPECT_EQ(link.reports(), (std::vector<test::KeyboardLink::Pair>{{0x01, 0x00}, {0x00, 0x00}}));
}

TEST_F(InputWindowOnDisplay, HidingTheWindowEndsNoConnection) {
    showAsKey();
    test::LogCapture log;
    window.hide();
    QTest::qWait(50);
    EXPECT_FALSE(log.contains("Closing INT channel."));
}

}  // namespace
}  // namespace morvala
