// Global hot keys on an X server of the test's own: XTest presses the keys, as a user would.
#include "Platform/Linux/X11/X11HotKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "Foundation/HotKeyDictionary.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "tests/Support/PrivateDisplay.h"

namespace morvala {
namespace {

using namespace modifier_flags;
using Clock = std::chrono::steady_clock;

// X key codes of a pc105 keyboard.
constexpr std::uint8_t kXControlL = 37, kXAltL = 64, kXShiftL = 50, kXSuperL = 133, kXV = 55, kXB = 56, kXCapsLock = 66;
constexpr std::uint8_t kXNumLock = 77;

// A client of the display: presses keys through XTest, or holds grabs of its own.
class Client {
public:
    explicit Client(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~Client() { xcb_disconnect(connection_); }
    bool ok() const { return xcb_connection_has_error(connection_) == 0; }
    void key(std::uint8_t type, std::uint8_t keyCode) {
        xcb_test_fake_input(connection_, type, keyCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }
    void tap(std::uint8_t keyCode) {
        key(XCB_KEY_PRESS, keyCode);
        key(XCB_KEY_RELEASE, keyCode);
    }
    // Holds the modifiers, taps the key, lets the modifiers go.
    void chord(std::initializer_list<std::uint8_t> modifiers, std::uint8_t keyCode) {
        for (const auto m : modifiers) key(XCB_KEY_PRESS, m);
        tap(keyCode);
        for (const auto m : modifiers) key(XCB_KEY_RELEASE, m);
    }
    bool grab(std::uint16_t modifiers, std::uint8_t keyCode) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 1, root, modifiers, keyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t* connection_;
};

class X11HotKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(display.name().empty());
        ASSERT_TRUE(display.setLayout("us"));
        ASSERT_TRUE(user.ok());
        center = std::make_unique<lnx::X11HotKeys>(dispatch, display.name());
    }
    std::shared_ptr<HotKey> hotKey(const std::string& identifier, std::uint16_t keyCode, std::uint64_t flags) {
        return center->makeHotKey(identifier, makeHotKeyDictionary({keyCode, flags, ""}),
                                  [this](const HotKey& k) { ++performed[k.identifier()]; });
    }
    // Runs the main queue until the hot key has been performed that often.
    bool waitFor(const std::string& identifier, int count) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (performed[identifier] < count && Clock::now() < deadline) dispatch.runDue(milliseconds(20));
        return performed[identifier] == count;
    }

    test::PrivateDisplay display;
    lnx::ThreadDispatch dispatch;
    Client user{display.name()};
    std::unique_ptr<lnx::X11HotKeys> center;
    std::map<std::string, int> performed;
};

TEST_F(X11HotKeysTest, AGrabbedCombinationFiresWhateverTheLockKeysSay) {
    center->registerHotKey(hotKey("paste", mac_key::kV, kControl | kOption));
    int expected = 0;
    for (const auto& locks : {std::vector<std::uint8_t>{}, {kXCapsLock}, {kXNumLock}, {kXCapsLock}}) {
        for (const auto lock : locks) user.tap(lock);  // Caps, then Num as well, then Num alone
        user.chord({kXControlL, kXAltL}, kXV);
        ASSERT_TRUE(waitFor("paste", ++expected)) << "press " << expected;
    }
    user.chord({kXControlL, kXAltL, kXShiftL}, kXV);  // another combination of the same key
    user.chord({kXSuperL}, kXV);
    user.chord({kXControlL, kXAltL}, kXV);
    EXPECT_TRUE(waitFor("paste", ++expected));
}

// While the input window holds the whole keyboard a passive grab cannot fire; the window hands
// the center each key, and the center takes its own combinations.
TEST_F(X11HotKeysTest, UnderAnotherGrabTheCombinationsHandedOverArePerformedOnceAndTaken) {
    center->registerHotKey(hotKey("paste", mac_key::kV, kControl | kOption));
    constexpr std::uint16_t kControlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    EXPECT_TRUE(center->takeGrabbedKey(kXV, kControlAlt, true));
    EXPECT_EQ(performed["paste"], 1) << "performed at once, on the caller's (main) queue";
    EXPECT_TRUE(center->takeGrabbedKey(kXV, kControlAlt | XCB_MOD_MASK_LOCK, true)) << "a repeat of the held key";
    EXPECT_TRUE(center->takeGrabbedKey(kXV, kControlAlt, false));
    EXPECT_EQ(performed["paste"], 1);
    EXPECT_FALSE(center->takeGrabbedKey(kXV, XCB_MOD_MASK_CONTROL, true)) << "another combination of the key is the device's";
    EXPECT_FALSE(center->takeGrabbedKey(kXV, XCB_MOD_MASK_CONTROL, false));
    EXPECT_FALSE(center->takeGrabbedKey(kXB, kControlAlt, true));
    EXPECT_TRUE(center->takeGrabbedKey(kXV, kControlAlt | XCB_MOD_MASK_2, true)) << "Num Lock on";
    EXPECT_EQ(performed["paste"], 2);
}

TEST_F(X11HotKeysTest, ACombinationAnotherProgramHoldsIsRefusedAndTheRestStillWork) {
    Client other{display.name()};
    ASSERT_TRUE(other.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, kXB));
    const auto taken = hotKey("taken", mac_key::kB, kControl | kOption);
    EXPECT_THROW(center->registerHotKey(taken), HotKeyError);

    center->registerHotKey(hotKey("free", mac_key::kV, kControl | kOption));
    user.chord({kXControlL, kXAltL}, kXV);
    EXPECT_TRUE(waitFor("free", 1));
    // The grabs made before the refusal were let go: a third program can have them.
    Client third{display.name()};
    EXPECT_TRUE(third.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK, kXB));
}

TEST_F(X11HotKeysTest, UnregisteringOrPausingStopsAHotKeyAndFreesItsCombination) {
    const auto first = hotKey("first", mac_key::kV, kCommand);
    center->registerHotKey(first);
    center->registerHotKey(hotKey("second", mac_key::kB, kCommand));
    EXPECT_THROW(center->registerHotKey(hotKey("again", mac_key::kV, kCommand)), HotKeyError);
    user.chord({kXSuperL}, kXV);
    ASSERT_TRUE(waitFor("first", 1));

    // Key events come in order: once "second" fired, the press of "first" before it was seen.
    center->pause();
    user.chord({kXSuperL}, kXV);
    center->resume();
    center->unregisterHotKey(first);
    user.chord({kXSuperL}, kXV);
    user.chord({kXSuperL}, kXB);
    ASSERT_TRUE(waitFor("second", 1));
    EXPECT_EQ(performed["first"], 1);
    Client other{display.name()};
    EXPECT_TRUE(other.grab(XCB_MOD_MASK_4, kXV));
}

TEST_F(X11HotKeysTest, WhatIsNoCombinationIsRefused) {
    const auto noKey = center->makeHotKey("none", Value::dictionary(), nullptr);
    EXPECT_THROW(center->registerHotKey(noKey), HotKeyError);
    EXPECT_THROW(center->registerHotKey(hotKey("fn", mac_key::kFunction, kCommand)), HotKeyError);  // no such X key
    lnx::X11HotKeys noDisplay(dispatch, ":65000");
    EXPECT_THROW(noDisplay.registerHotKey(hotKey("paste", mac_key::kV, kCommand)), HotKeyError);
}

}  // namespace
}  // namespace morvala
