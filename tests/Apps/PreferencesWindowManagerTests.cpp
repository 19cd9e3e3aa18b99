// The real preferences program's first start under openbox with a tint2 panel: where its
// windows are and what they tell the window manager and the taskbar.
#include <cstdlib>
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

    // The window manager placed the window: its title bar is on the screen.
    std::optional<TestDisplay::Geometry> frame, client;
    ASSERT_TRUE(test::eventually([&] {
        frame = display.frameGeometry(*window);
        client = display.geometry(*window);
        return frame && client && client->y - frame->y >= 10;
    })) << "no title bar above the window";
    EXPECT_GE(frame->x, 0);
    EXPECT_GE(frame->y, 0);
    EXPECT_LE(frame->x + frame->width, TestDisplay::kWidth);

    // The wizard is a dialog of the window: transient for it, centred on it, no taskbar entry.
    std::optional<TestDisplay::Geometry> wizardFrame, wizardClient;
    EXPECT_TRUE(test::eventually([&] {
        wizardFrame = display.frameGeometry(*wizard);
        wizardClient = display.geometry(*wizard);
        return display.windowProperty(*wizard, "WM_TRANSIENT_FOR") == window && wizardFrame && wizardClient &&
               wizardClient->y - wizardFrame->y >= 10;
    })) << "the wizard is no dialog of the window";
    EXPECT_FALSE(contains(display.atomList(*window, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR"));
    ASSERT_TRUE(wizardFrame);
    const int dx = (wizardFrame->x + wizardFrame->width / 2) - (frame->x + frame->width / 2);
    const int dy = (wizardFrame->y + wizardFrame->height / 2) - (frame->y + frame->height / 2);
    EXPECT_LE(std::abs(dx) + std::abs(dy), 40) << "the wizard's centre is off the window's by " << dx << ", " << dy;
}

}  // namespace
}  // namespace morvala
