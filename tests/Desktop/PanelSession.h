#pragma once

#include <map>
#include <memory>
#include <string>

#include "tests/Desktop/TestDisplay.h"
#include "tests/Support/ChildProcess.h"

namespace morvala::test {

// A desktop session on a test display: the openbox window manager and a tint2 panel along the
// bottom with a system tray, either tint2's own default (dark) or a light one.
class PanelSession {
public:
    enum class Panel { Dark, Light };

    // Returns once the window manager and the tray have said they run; throws when they do not.
    PanelSession(const TestDisplay& display, Panel panel, const std::map<std::string, std::string>& environment = {});
    ~PanelSession();
    PanelSession(const PanelSession&) = delete;
    PanelSession& operator=(const PanelSession&) = delete;

    // The panel's tint2 configuration file.
    static std::string configFile(Panel panel);

private:
    std::unique_ptr<ChildProcess> windowManager_;
    std::unique_ptr<ChildProcess> panel_;
};

}  // namespace morvala::test
