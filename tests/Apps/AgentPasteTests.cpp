// The real agent connected to morvala-host: a long paste shows its progress in the input
// window's title line, and Escape in the input window stops it with every key released.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/Apps/AgentDesktop.h"

namespace morvala {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHostAddress = "02-4d-56-00-00-12";

class AgentPaste : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.display().run("setxkbmap", {"us"}));
        // The paste hot key as the preferences program stores it: Control+Option+V.
        desktop.writeConfig(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                        "<key>UseMetricoreAsked</key><true/>\n<key>altHotKeys</key><array><dict>"
                                        "<key>action</key><string>PasteHotkey</string><key>title</key><string>Paste</string>"
                                        "<key>dictionary</key><dict><key>keyCode</key><integer>9</integer>"
                                        "<key>modifierFlags</key><integer>786432</integer><key>characters</key><string>v</string></dict>"
                                        "<key>data</key><integer>0</integer></dict></array>\n"
                                        "<key>Devices</key><array><dict><key>address</key><string>") +
                            kHostAddress +
                            "</string><key>title</key><string>Tab</string><key>type</key><string>tablet</string>"
                            "<key>hotkey</key><dict/></dict></array>\n</dict>\n</plist>\n");
        agent = desktop.startAgent();
        ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Morvala agent launched."));
        host = desktop.start(MORVALA_HOST, {"--wait", "--raw", "--address", kHostAddress, "--timeout", "60"});
        auto sender = desktop.start(INTEROP_PEER, {"request", "Q5ZK2RW8XM.com.vostra.mvk.site.io", "connect", kHostAddress});
        EXPECT_TRUE(sender->waitFor("result 0"));
        ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Completed open of HID Interrupt channel (" + std::string(kHostAddress) + ")"));
    }

    // Waits until xclip owns the clipboard with the text.
    bool clipboardHolds(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto reader = desktop.start("sh", {"-c", "xclip -o -selection clipboard; echo"});
            if (reader->readLine(2s) == text) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The input window's place on the screen: the window that has the keyboard.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Geometry> inputWindow() {
        auto query = desktop.start("xdotool", {"getwindowfocus", "getwindowgeometry", "--shell"});
        Geometry g;
        while (auto line = query->readLine(5s)) {
            const auto eq = line->find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line->substr(0, eq);
            const int value = std::stoi(line->substr(eq + 1));
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") g.height = value;
        }
        if (g.width == 0 || g.height == 0) return std::nullopt;
        return g;
    }
    // Dark text pixels in the title line of the light input window.
    int titleInk(const Geometry& g) { return desktop.display().darkPixels(g.x, g.y + g.height / 2 + 64, g.width, 17, 400); }

    test::AgentDesktop desktop;
    std::unique_ptr<test::ChildProcess> agent, host, clipboard;
};

TEST_F(AgentPaste, ALongPasteShowsItsProgressAndEscapeStopsItWithAllKeysReleased) {
    const auto window = inputWindow();
    ASSERT_TRUE(window);
    const int titleAlone = titleInk(*window);
    clipboard = desktop.start("sh", {"-c", "printf '%0300d' 0 | tr 0 a | xclip -quiet -selection clipboard -loops 3"});
    ASSERT_TRUE(clipboardHolds(std::string(300, 'a')));
    ASSERT_TRUE(desktop.display().xdotool({"key", "--clearmodifiers", "ctrl+alt+v"}));
    ASSERT_TRUE(host->waitFor("A1 01 00 00 04 00 00 00 00 00", 10s));
    // "Typing n of 300 characters, Escape stops" is far longer than the device's name.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (titleInk(*window) < 2 * titleAlone + 50 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_GE(titleInk(*window), 2 * titleAlone + 50) << "the title line shows the progress";

    ASSERT_TRUE(desktop.display().xdotool({"key", "Escape"}));
    std::optional<std::string> stopped;
    while (auto line = agent->readLine(10s)) {
        if (line->rfind("Typing stopped with Escape: ", 0) != 0) continue;
        stopped = line;
        break;
    }
    ASSERT_TRUE(stopped);
    EXPECT_NE(stopped->find(" of 300 characters not typed"), std::string::npos) << *stopped;

    // The connection's end leaves the keys as they are: the last report the host got before
    // the link went down releases every key.
    ASSERT_TRUE(desktop.waitForTrayIcon());
    ASSERT_TRUE(desktop.openTrayMenu());
    ASSERT_TRUE(desktop.display().xdotool({"key", "Down", "Return"}));
    std::string last;
    int presses = 0;
    while (auto line = host->readLine(20s)) {
        last = *line;
        if (*line == "A1 01 00 00 04 00 00 00 00 00") ++presses;
    }
    EXPECT_EQ(last, "A1 01 00 00 00 00 00 00 00 00");
    EXPECT_LT(presses, 299);
    EXPECT_EQ(host->waitForExit(), 0);
}

}  // namespace
}  // namespace morvala
