#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvala::test {

// An X display of the test's own (Xvfb): alerts and menus take the keyboard, which must not
// disturb windows that other tests show at the same time on the shared display.
class TestDisplay {
public:
    TestDisplay();
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    const std::string& name() const { return name_; }
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;

    // The colour of one pixel of the screen, 0xRRGGBB.
    std::uint32_t pixel(int x, int y) const;
    // How many pixels of the rectangle are darker than the threshold (sum of the channels).
    int darkPixels(int x, int y, int width, int height, int threshold = 200) const;
    // Whether some program holds the system-tray selection of the first screen.
    bool hasSystemTray() const;

    using Window = std::uint32_t;
    // A rectangle in screen coordinates.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Whether a window manager says it runs: the root's _NET_SUPPORTING_WM_CHECK names a window
    // that names itself.
    bool hasWindowManager() const;
    // The first window of the tree, depth first, with this title (WM_NAME), below a window
    // titled `insideTitle` when one is given.
    std::optional<Window> findWindow(const std::string& title, const std::string& insideTitle = {}) const;
    // Where a window is on the screen, without and with the window manager's frame.
    std::optional<Geometry> geometry(Window window) const;
    std::optional<Geometry> frameGeometry(Window window) const;
    // The atoms of a list property (_NET_WM_STATE, _NET_WM_WINDOW_TYPE) by name.
    std::vector<std::string> atomList(Window window, const std::string& property) const;
    // A property holding one window (WM_TRANSIENT_FOR); nothing when it is not set.
    std::optional<Window> windowProperty(Window window, const std::string& property) const;
    // The colours of a rectangle of the screen, 0xRRGGBB, row by row.
    std::vector<std::uint32_t> pixels(const Geometry& area) const;
    // Waits until the window with this title has the keyboard focus; false when it does not
    // within the timeout.
    bool waitForFocus(const std::string& title, int timeoutMs = 10000) const;
    // The top-level windows on screen (mapped) whose title is this one.
    std::vector<std::uint32_t> visibleWindows(const std::string& title) const;
    // Asks the window's program to close it, as a window manager's close button does.
    void closeWindow(std::uint32_t window) const;
    // Runs an X client with these arguments on this display to its end; true when it succeeded.
    bool run(const std::string& program, const std::vector<std::string>& arguments) const;
    bool xdotool(const std::vector<std::string>& arguments) const { return run("xdotool", arguments); }

private:
    struct Connection;
    pid_t server_ = -1;
    std::string name_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace morvala::test
