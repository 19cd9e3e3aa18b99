/*
 * Checks that the current input source follows the X server's keymap and locked group. The fixture
 * starts a private display on "us"; a test then changes the layout or the group, runs the main
 * queue until the handler has counted a change, and reads the source again. Two tests do without
 * the fixture: one gives a display name that yields no source, the other compiles layouts by name.
 */
#include <gtest/gtest.h>

#include <chrono>

#define explicit explicit_  // xkb.h names a field "explicit"
#include <xcb/xkb.h>
#undef explicit

#include "Agent/KeyLayoutSearch.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Linux/X11/XkbInputSources.h"
#include "tests/Support/PrivateDisplay.h"

namespace morvala {
namespace {

// Both numbers are decimal: "12/64" is key code 0x0C with combination 0x40. A null source gives a
// text of its own, so a failed comparison names the cause instead of crashing.
std::string keyFor(const std::shared_ptr<InputSource>& source, char16_t c) {
    if (!source) return "no source";
    const auto data = source->unicodeKeyLayoutData();
    const auto m = findKeyForCharacter(data->bytes, data->length, c);
    return m ? std::to_string(m->keyCode) + "/" + std::to_string(m->combination) : "none";
}

class XkbInputSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(display.name().empty());
        ASSERT_TRUE(display.setLayout("us"));
    }
    // Runs the main queue until the change handler has run, or the time is up.
    bool waitForChange() {
        // The loop ends at the first counted change, so the full ten seconds pass only when none
        // comes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (changes == 0 && std::chrono::steady_clock::now() < deadline) dispatch.runDue(milliseconds(50));
        const bool changed = changes > 0;
        // Back to zero, so that the next wait, or a check for silence, sees only newer changes.
        changes = 0;
        return changed;
    }

    test::PrivateDisplay display;
    lnx::ThreadDispatch dispatch;
    int changes = 0;
};

TEST_F(XkbInputSourcesTest, TheCurrentLayoutFollowsTheServersKeymap) {
    lnx::XkbInputSources sources(dispatch, display.name());
    sources.setSelectedKeyboardInputSourceChangedHandler([this] { ++changes; });
    auto current = sources.copyCurrentKeyboardInputSource();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->languages(), (std::vector<std::string>{"en"}));
    EXPECT_EQ(keyFor(current, u'z'), "6/0");

    ASSERT_TRUE(display.setLayout("de"));
    ASSERT_TRUE(waitForChange());
    dispatch.runDue(milliseconds(300));
    EXPECT_EQ(changes, 0);  // one change, one notification, however many events the server sent
    current = sources.copyCurrentKeyboardInputSource();
    EXPECT_EQ(current->languages(), (std::vector<std::string>{"de"}));
    EXPECT_EQ(keyFor(current, u'z'), "16/0");
    EXPECT_EQ(keyFor(current, u'@'), "12/64");  // AltGr is right Option

    ASSERT_TRUE(display.setLayout("de"));  // the same layout again is no change
    dispatch.runDue(milliseconds(300));
    EXPECT_EQ(changes, 0);
}

TEST_F(XkbInputSourcesTest, SwitchingTheGroupSelectsTheOtherLayout) {
    ASSERT_TRUE(display.setLayout("us,ru"));
    lnx::XkbInputSources sources(dispatch, display.name());
    sources.setSelectedKeyboardInputSourceChangedHandler([this] { ++changes; });
    // The Russian letter is missing although "ru" is loaded: only the active group is searched.
    EXPECT_EQ(keyFor(sources.copyCurrentKeyboardInputSource(), u'\u0444'), "none");

    // Lock group 2, as a layout-switch key does.
    xcb_connection_t* c = xcb_connect(display.name().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    // A client must negotiate the extension before its other XKB requests are accepted. The reply
    // is heap memory that the caller frees.
    xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr);
    ASSERT_TRUE(use && use->supported);
    std::free(use);
    // Only the group lock is set; the modifier masks and the latch arguments are 0. Group 2 is the
    // second name in "us,ru".
    xcb_xkb_latch_lock_state(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, XCB_XKB_GROUP_2, 0, 0, 0);
    // xcb buffers requests, and the wait below does not use this connection, so without the flush
    // the server might not see the lock.
    xcb_flush(c);

    ASSERT_TRUE(waitForChange());
    const auto current = sources.copyCurrentKeyboardInputSource();
    EXPECT_EQ(current->languages(), (std::vector<std::string>{"ru"}));
    EXPECT_EQ(keyFor(current, u'\u0444'), "0/0");
    xcb_disconnect(c);
}

TEST(XkbInputSourcesWithoutDisplay, HasNoCurrentSource) {
    lnx::ThreadDispatch dispatch;
    lnx::XkbInputSources sources(dispatch, ":65000");
    EXPECT_FALSE(sources.copyCurrentKeyboardInputSource());
}

TEST(XkbInputSourceByName, CompilesFromTheSystemsLayouts) {
    const auto de = lnx::XkbInputSource::fromNames("de");
    ASSERT_TRUE(de);
    EXPECT_EQ(de->languages(), (std::vector<std::string>{"de"}));
    EXPECT_EQ(keyFor(de, u'z'), "16/0");
    EXPECT_FALSE(lnx::XkbInputSource::fromNames("no-such-layout"));
}

}  // namespace
}  // namespace morvala
