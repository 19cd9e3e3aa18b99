/*
 * Starts openbox and then tint2 as child processes on a given test display, waiting after each
 * launch until the X server shows it is running.
 */
#include "tests/Desktop/PanelSession.h"

#include <stdexcept>

#include "tests/Support/Wait.h"

namespace morvala::test {

std::string PanelSession::configFile(Panel panel) {
    switch (panel) {
        case Panel::Dark:
            return "/etc/xdg/tint2/tint2rc";
        case Panel::Light:
            return MORVALA_SOURCE_DIR "/tests/Desktop/tint2-light.rc";
    }
    return {};
}

PanelSession::PanelSession(const TestDisplay& display, Panel panel, const std::map<std::string, std::string>& environment) {
    auto withDisplay = environment;
    // Set after the copy, so the test display wins over a DISPLAY entry the caller passed.
    withDisplay["DISPLAY"] = display.name();
    windowManager_ = std::make_unique<ChildProcess>("openbox", std::vector<std::string>{"--sm-disable"}, withDisplay);
    if (!eventually([&] { return display.hasWindowManager(); })) throw std::runtime_error("openbox did not start");
    // After the window manager, so that it places the panel as a dock from the start.
    panel_ = std::make_unique<ChildProcess>("tint2", std::vector<std::string>{"-c", configFile(panel)}, withDisplay);
    if (!eventually([&] { return display.hasSystemTray(); })) throw std::runtime_error("the tint2 panel did not start");
}

// Members go in reverse order of declaration: the panel's process object first, then the window
// manager's.
PanelSession::~PanelSession() = default;

}  // namespace morvala::test
