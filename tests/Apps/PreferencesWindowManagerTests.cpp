// The real preferences program's first start under openbox with a tint2 panel: where its
// windows are and what they tell the window manager and the taskbar.
#include <string>

#include <gtest/gtest.h>

#include "tests/Apps/AgentDesktop.h"
#include "tests/Support/Wait.h"

namespace morvala {
namespace {

using test::PanelSession;
using test::TestDisplay;

// The first start: no wizard shown yet; the usage question already answered.
const char* const kFirstStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict><key>UseMetricoreAsked</key><true/></dict>\n</plist>\n";

bool contains(const std::vector<std::string>& atoms, const std::string& atom) {
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

TEST(PreferencesWindowManager, TheFirstStartShowsTheWindowOnScreenWithTheWizardAsItsDialog) {
    test::AgentDesktop desktop(PanelSession::Panel::Dark);
    desktop.writeConfig(kFirstStart);
    auto preferences = desktop.start(MORVALA_PREFERENCES_EXECUTABLE, {});
    TestDisplay& display = desktop.display();

    std::optional<TestDisplay::Window> window, wizard;
    ASSERT_TRUE(test::eventually([&] {
        window = display.findWindow("Morvala Preferences");  // the program's name is its title
        wizard = display.findWindow("Morvala Setup — Morvala Preferences");
        return window && wizard && contains(display.atomList(*wizard, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR");
    })) << "the two windows did not come up";

    // The window manager placed the window: its title bar is on the screen. Looked up anew each
    // time: Qt may replace a window's native window while it sets the window up.
    std::optional<TestDisplay::Geometry> frame, client;
    ASSERT_TRUE(test::eventually([&] {
        window = display.findWindow("Morvala Preferences");
        if (!window) return false;
        frame = display.frameGeometry(*window);
        client = display.geometry(*window);
        return frame && client && client->y - frame->y >= 10;
    })) << "no title bar above the window: client at " << (client ? client->y : -1) << ", frame at " << (frame ? frame->y : -1);
    EXPECT_GE(frame->x, 0);
    EXPECT_GE(frame->y, 0);
    EXPECT_LE(frame->x + frame->width, TestDisplay::kWidth);

    // The wizard is a dialog of the window: transient for it, placed over it by the window
    // manager (which centres it on the window as the window was when the wizard came up; the
    // window takes the Devices pane's size after that), no taskbar entry.
    std::optional<TestDisplay::Geometry> wizardFrame, wizardClient;
    EXPECT_TRUE(test::eventually([&] {
        window = display.findWindow("Morvala Preferences");
        wizard = display.findWindow("Morvala Setup — Morvala Preferences");
        if (!window || !wizard) return false;
        wizardFrame = display.frameGeometry(*wizard);
        wizardClient = display.geometry(*wizard);
        frame = display.frameGeometry(*window);
        return display.windowProperty(*wizard, "WM_TRANSIENT_FOR") == window && wizardFrame && wizardClient && frame &&
               wizardClient->y - wizardFrame->y >= 10;
    })) << "the wizard is no dialog of the window";
    EXPECT_FALSE(contains(display.atomList(*window, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR"));
    ASSERT_TRUE(wizardFrame && frame);
    const int middleX = wizardFrame->x + wizardFrame->width / 2, middleY = wizardFrame->y + wizardFrame->height / 2;
    EXPECT_TRUE(middleX > frame->x && middleX < frame->x + frame->width && middleY > frame->y && middleY < frame->y + frame->height)
        << "the wizard's middle (" << middleX << ", " << middleY << ") is off the window at " << frame->x << ", " << frame->y << " ("
        << frame->width << " x " << frame->height << ")";
}

}  // namespace
}  // namespace morvala
