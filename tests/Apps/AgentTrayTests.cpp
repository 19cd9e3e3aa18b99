// The real agent's tray icon in tint2's tray under openbox, on tint2's own dark panel and on a
// light one, read back from the screen.
#include <algorithm>
#include <map>

#include <QColor>

#include <gtest/gtest.h>

#include "tests/Apps/AgentDesktop.h"
#include "tests/Support/Wait.h"
#include "Platform/Qt/TrayIconEngine.h"

namespace morvala {
namespace {

using test::PanelSession;
using test::TestDisplay;

const char* const kAskedWithNoDevices =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict><key>UseMetricoreAsked</key><true/></dict>\n</plist>\n";

std::uint32_t mostCommon(const std::vector<std::uint32_t>& colours) {
    std::map<std::uint32_t, int> counts;
    for (const std::uint32_t c : colours) ++counts[c];
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
}

// How many of the icon's pixels stand out from the panel by at least 3:1.
int pixelsThatStandOut(const TestDisplay& display, const TestDisplay::Geometry& icon, std::uint32_t panel) {
    const auto pixels = display.pixels(icon);
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [&](std::uint32_t p) {
        return ui::contrastRatio(QColor(static_cast<QRgb>(p)), QColor(static_cast<QRgb>(panel))) >= 3.0;
    }));
}

class AgentTray : public ::testing::TestWithParam<PanelSession::Panel> {};

TEST_P(AgentTray, TheIconStandsOutOnThePanelByAtLeastThreeToOne) {
    test::AgentDesktop desktop(GetParam());
    desktop.writeConfig(kAskedWithNoDevices);
    auto agent = desktop.startAgent();
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Morvala agent launched."));
    const auto icon = desktop.waitForPanelIcon();
    ASSERT_TRUE(icon) << "the panel did not take the icon";
    TestDisplay& display = desktop.display();
    const auto panelWindow = display.findWindow("tint2");
    ASSERT_TRUE(panelWindow);
    const std::uint32_t panel = mostCommon(display.pixels(*display.geometry(*panelWindow)));
    EXPECT_EQ(GetParam() == PanelSession::Panel::Dark, QColor(static_cast<QRgb>(panel)).lightness() < 128) << std::hex << panel;

    // The keyboard drawing covers about a third of the icon's square.
    const int square = icon->width * icon->height;
    int standingOut = 0;
    EXPECT_TRUE(test::eventually([&] { return (standingOut = pixelsThatStandOut(display, *icon, panel)) > square / 5; }))
        << standingOut << " of " << square << " pixels stand out from the panel " << std::hex << panel;
}

// The agent is a tray program: its input window and its prompt have no taskbar entries.
TEST(AgentWindows, TheInputWindowAndThePromptStayOutOfTheTaskbar) {
    test::AgentDesktop desktop(PanelSession::Panel::Dark);
    desktop.writeConfig(kAskedWithNoDevices);
    auto agent = desktop.startAgent();
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Morvala agent launched."));
    TestDisplay& display = desktop.display();
    for (const char* title : {"Morvala — Morvala Bluetooth Service", "Incoming connection — Morvala Bluetooth Service"}) {
        SCOPED_TRACE(title);
        const auto window = display.findWindow(title);
        ASSERT_TRUE(window);
        const auto state = display.atomList(*window, "_NET_WM_STATE");
        EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, AgentTray, ::testing::Values(PanelSession::Panel::Dark, PanelSession::Panel::Light),
                         [](const ::testing::TestParamInfo<PanelSession::Panel>& p) { return p.param == PanelSession::Panel::Dark ? "Dark" : "Light"; });

}  // namespace
}  // namespace morvala
