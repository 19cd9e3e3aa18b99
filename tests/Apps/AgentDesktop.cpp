#include "tests/Apps/AgentDesktop.h"
#include "tests/Support/SessionProcesses.h"
#include "tests/Support/Wait.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace morvala::test {

namespace {

// The home folder must exist already, since create_directory() makes one level only. The mode is
// set by a separate chmod() because create_directory() leaves it to the umask, while a runtime
// folder has to be open to its owner alone. The path must match XDG_RUNTIME_DIR in environment().
void makeRuntimeFolder(const std::string& home) {
    const std::string runtime = home + "/runtime";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
}

}  // namespace

AgentDesktop::AgentDesktop(PanelSession::Panel panel) {
    makeRuntimeFolder(home_.path());
    // environment() reads the bus, home folder and display, which are declared before panel_ and
    // so are already constructed here.
    panel_ = std::make_unique<PanelSession>(display_, panel, environment());
}

AgentDesktop::AgentDesktop() {
    makeRuntimeFolder(home_.path());
    // A panel with a system tray along the top-right corner, holding icons from the right.
    tray_ = start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--transparent", "false"});
    // Throwing fails the test at construction, rather than later in a wait for an icon that no
    // tray could show.
    if (!eventually([this] { return display_.hasSystemTray(); }, std::chrono::seconds(10)))
        throw std::runtime_error("the tray did not start");
}

AgentDesktop::~AgentDesktop() { endAll(); }

std::map<std::string, std::string> AgentDesktop::environment() const {
    return {{"DISPLAY", display_.name()},
            {"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
            {"HOME", home_.path()},
            {"XDG_CONFIG_HOME", ""},
            {"XDG_RUNTIME_DIR", home_.path() + "/runtime"},
            {"QT_QPA_PLATFORM", "xcb"}};
}

std::string AgentDesktop::configPath() const {
    return home_.path() + "/.config/Q5ZK2RW8XM.com.vostra.mvk.site/Library/Application Support/Morvala/Config.plist";
}

void AgentDesktop::writeConfig(const std::string& plistXml) const {
    // The stream creates the file but not its folders. The temporary stream closes at the end of
    // its statement, so the whole text is written out before an agent can be started.
    std::filesystem::create_directories(std::filesystem::path(configPath()).parent_path());
    std::ofstream(configPath()) << plistXml;
}

void AgentDesktop::writeConfigWithDevice(const std::string& address, const std::string& title, const std::string& type) const {
    // The arguments go into the XML unescaped, so they must already be valid XML text, without a
    // bare & or <.
    writeConfig("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                "<key>UseMetricoreAsked</key><true/>\n<key>Devices</key><array><dict><key>address</key><string>" +
                address + "</string><key>title</key><string>" + title + "</string><key>type</key><string>" + type +
                "</string><key>hotkey</key><dict/></dict></array>\n</dict>\n</plist>\n");
}

std::unique_ptr<ChildProcess> AgentDesktop::startAgent() const {
    return std::make_unique<ChildProcess>(kAgentExecutable, std::vector<std::string>{}, environment(),
                                          ChildProcess::Output::StandardError);
}

std::unique_ptr<ChildProcess> AgentDesktop::startPreferences(const std::map<std::string, std::string>& changes) const {
    auto variables = environment();
    // An entry in `changes` replaces the variable of the same name or adds a new one; it cannot
    // remove one.
    for (const auto& [name, value] : changes) variables[name] = value;
    // The program's path arrives as $0 and is quoted because it contains spaces. With exec the
    // program takes the shell's place, so the child process is the program itself and not a shell
    // around it.
    return std::make_unique<ChildProcess>("/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" 2>&1", kPreferencesExecutable},
                                          variables);
}

std::string AgentDesktop::autostartPath() const { return home_.path() + "/.config/autostart/com.vostra.mvk.kicker.site.desktop"; }

std::vector<pid_t> AgentDesktop::processesOf(const std::string& executable) const {
    return sessionProcessesOf(executable, bus_.address());
}

std::vector<std::string> AgentDesktop::endAll() const {
    return endSessionProcesses({kAgentExecutable, kPreferencesExecutable, kKickerExecutable}, bus_.address());
}

std::unique_ptr<ChildProcess> AgentDesktop::start(const std::string& program, const std::vector<std::string>& arguments) const {
    return std::make_unique<ChildProcess>(program, arguments, environment());
}

std::optional<std::vector<std::string>> AgentDesktop::linesUntil(ChildProcess& agent, const std::string& last,
                                                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::string> lines;
    for (;;) {
        // The time left is worked out again for each line, so the timeout covers the whole wait
        // and a talkative agent cannot extend it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        auto line = agent.readLine(left);
        if (!line) return std::nullopt;
        lines.push_back(*line);
        if (*line == last) return lines;
    }
}

bool AgentDesktop::waitForTrayIcon(std::chrono::milliseconds timeout) {
    // The root window is black and the tray takes no room while it is empty; the icon is drawn
    // dark on the tray's light grey.
    return eventually(
        [this] {
            constexpr int kSide = 20;
            const int dark = display_.darkPixels(kTrayIconX - kSide / 2, kTrayIconY - kSide / 2, kSide, kSide);
            const int light = kSide * kSide - display_.darkPixels(kTrayIconX - kSide / 2, kTrayIconY - kSide / 2, kSide, kSide, 450);
            // Both tests are needed: of the 400 pixels, a bare black root gives many dark but no
            // light ones, and an empty light tray gives no dark ones.
            return dark > 20 && light > 100;
        },
        timeout);
}

std::optional<TestDisplay::Geometry> AgentDesktop::waitForPanelIcon(std::chrono::milliseconds timeout) const {
    std::optional<TestDisplay::Geometry> where;
    eventually(
        [&] {
            const auto icon = display_.findWindow("Morvala Bluetooth Service", "tint2");
            where = icon ? display_.geometry(*icon) : std::nullopt;
            // A window one pixel wide is not yet taken as the placed icon, so polling goes on.
            return where && where->width > 1;
        },
        timeout);
    return where;
}

bool AgentDesktop::alertIsUp() const {
    const std::uint32_t p = display_.pixel(TestDisplay::kWidth / 2, TestDisplay::kHeight / 2);
    // The three channels add up to between 0 and 765. Black gives 0, while a light grey of E0E0E0
    // gives 3 * 224 = 672 and counts as an alert.
    return ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) > 450;
}

bool AgentDesktop::waitForAlert(std::chrono::milliseconds timeout) const {
    return eventually([this] { return alertIsUp(); }, timeout);
}

bool AgentDesktop::openTrayMenu(std::chrono::milliseconds timeout) {
    // The menu opens below and left of the click, over the black root window.
    const auto menuShown = [this] {
        const std::uint32_t p = display_.pixel(kTrayIconX - 60, kTrayIconY + 40);
        return ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) > 450;
    };
    // A click that comes while the tray is still embedding the icon is lost: click again.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!display_.xdotool({"mousemove", std::to_string(kTrayIconX), std::to_string(kTrayIconY), "click", "1"})) return false;
        // Each click gets up to a second to show the menu before the next, so the last try can run
        // past the deadline by about that much.
        if (eventually(menuShown, std::chrono::seconds(1))) return true;
    }
    return false;
}

}  // namespace morvala::test
