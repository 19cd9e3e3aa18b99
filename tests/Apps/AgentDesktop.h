#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/Desktop/PanelSession.h"
#include "tests/Desktop/TestDisplay.h"
#include "tests/Support/ChildProcess.h"

namespace morvala::test {

// The agent in a desktop session of its own: a private session bus, a home folder, a display
// with a system tray in its top-right corner, or with a window manager and a panel along the
// bottom. The agent's standard error is the test's to read.
class AgentDesktop {
public:
    AgentDesktop();
    explicit AgentDesktop(PanelSession::Panel panel);
    ~AgentDesktop();

    // Writes the store's file as the programs would, before an agent starts.
    void writeConfig(const std::string& plistXml) const;
    // The store with one device without a hot key, and the usage question asked already.
    void writeConfigWithDevice(const std::string& address, const std::string& title, const std::string& type) const;
    std::string configPath() const;

    std::unique_ptr<ChildProcess> startAgent() const;
    // The preferences program from its bundle; its standard error (with that of the programs it
    // starts) is the child's output.
    std::unique_ptr<ChildProcess> startPreferences(const std::map<std::string, std::string>& changes = {}) const;
    // The autostart entry that enabling the login item writes.
    std::string autostartPath() const;
    // The processes of this desktop's session (its bus) that run this program, by pid.
    std::vector<pid_t> processesOf(const std::string& executable) const;
    // Ends every process of the three programs in this session (also done when this goes
    // away); those that had to be killed, as their pid, name and state.
    std::vector<std::string> endAll() const;
    const std::string& busAddress() const { return bus_.address(); }
    std::map<std::string, std::string> environment() const;

    static constexpr const char* kAgentExecutable = MORVALA_PREFERENCES_BUNDLE
        "/Contents/Library/LoginItems/Morvala Bluetooth Service.app/Contents/MacOS/Morvala Bluetooth Service";
    static constexpr const char* kPreferencesExecutable = MORVALA_PREFERENCES_BUNDLE "/Contents/MacOS/Morvala Preferences";
    static constexpr const char* kKickerExecutable =
        MORVALA_PREFERENCES_BUNDLE "/Contents/Library/LoginItems/Morvala Kicker.app/Contents/MacOS/Morvala Kicker";
    // A program on the same bus and display, its standard output read by the test.
    std::unique_ptr<ChildProcess> start(const std::string& program, const std::vector<std::string>& arguments) const;
    // Reads the agent's log lines until `last`; every line read, nothing when `last` never came.
    static std::optional<std::vector<std::string>> linesUntil(ChildProcess& agent, const std::string& last,
                                                              std::chrono::milliseconds timeout = std::chrono::seconds(15));

    TestDisplay& display() { return display_; }
    // Where the tray shows the agent's icon: the centre of the tray's top-right slot.
    static constexpr int kTrayIconX = TestDisplay::kWidth - 12;
    static constexpr int kTrayIconY = 12;
    // Waits until the tray shows an icon.
    bool waitForTrayIcon(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Whether an alert is on screen: alerts open in the middle of the black screen.
    bool alertIsUp() const;
    bool waitForAlert(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Opens the tray icon's menu with a click and waits until it is on screen.
    bool openTrayMenu(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Where the panel shows the agent's icon, once it holds one.
    std::optional<TestDisplay::Geometry> waitForPanelIcon(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:

    TestSessionBus bus_{true};
    TemporaryFolder home_;
    TestDisplay display_;
    std::unique_ptr<ChildProcess> tray_;
    std::unique_ptr<PanelSession> panel_;
};

}  // namespace morvala::test
