/*
 * Starts a private Xvfb server, connects to it over XCB and answers questions about its screen and
 * window tree. The constructor learns the display number through a pipe, and the methods then
 * share one connection and its root window. A query sends a request and blocks for the reply, so
 * it sees the server's state at that moment; a missing reply becomes an empty result, zero or
 * false. Programs launched by run() get the display's name in their environment instead.
 */
#include "tests/Desktop/TestDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace morvala::test {

namespace {

// Runs a program to its end with one variable changed; its exit status.
int runToEnd(const std::string& program, std::vector<std::string> arguments, const std::string& variable, const std::string& value) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        // The '=' belongs to the prefix: for DISPLAY this drops "DISPLAY=:0" but keeps
        // "DISPLAYX=1". The old entry has to go, or the child would get two.
        if (std::string(*entry).rfind(variable + "=", 0) != 0) environment.push_back(*entry);
    }
    environment.push_back(variable + "=" + value);
    arguments.insert(arguments.begin(), program);
    // These arrays only point into the strings, so neither vector of strings may change from here
    // until the spawn. Both arrays end in a null pointer, as exec requires.
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal gives -1, like a failed spawn, so neither can pass for exit status 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Owns the XCB connection. xcb_connect returns an object even when it fails, and that too must be
// released with xcb_disconnect.
struct TestDisplay::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    ~Connection() {
        if (connection) xcb_disconnect(connection);
    }
};

TestDisplay::TestDisplay() {
    int ready[2];
    // The read end is marked close-on-exec, while the write end stays inheritable because Xvfb
    // writes to it by number. The parent closes its own copy of the write end after the spawn;
    // otherwise the read loop could block forever when Xvfb exits without writing.
    if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
    ::fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(ready[1]);
    const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
    // -displayfd lets the server pick a free display number itself, so parallel tests do not
    // collide. -noreset keeps it from resetting when its last client disconnects.
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (failed) throw std::runtime_error("cannot start Xvfb");
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    if (number.empty()) throw std::runtime_error("Xvfb gave no display");
    name_ = ":" + number;
    connection_ = std::make_unique<Connection>();
    connection_->connection = xcb_connect(name_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_->connection)) throw std::runtime_error("cannot connect to " + name_);
    connection_->root = xcb_setup_roots_iterator(xcb_get_setup(connection_->connection)).data->root;
}

namespace {

// The 0 asks the server to create the atom when it does not exist, so XCB_ATOM_NONE comes back
// only when the request fails.
xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

// Reads WM_NAME only when its type is STRING; for another type the server returns no data and the
// name is empty. The length 256 counts four-byte units, so at most 1024 bytes are read.
std::string windowName(xcb_connection_t* c, xcb_window_t window) {
    std::string name;
    if (auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256), nullptr)) {
        name.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
    }
    return name;
}

}  // namespace

// Asks for the focused window every 20 ms and compares that window's own WM_NAME, without looking
// at its parents. A timeout of 0 returns false without asking once.
bool TestDisplay::waitForFocus(const std::string& title, int timeoutMs) const {
    xcb_connection_t* c = connection_->connection;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string focused;
        if (auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
            focused = windowName(c, focus->focus);
            std::free(focus);
        }
        if (focused == title) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TestDisplay::~TestDisplay() {
    // The client side closes first, while the server still runs. The wait after SIGTERM reaps the
    // child, so no zombie process stays behind.
    connection_.reset();
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        int status = 0;
        ::waitpid(server_, &status, 0);
    }
}

std::uint32_t TestDisplay::pixel(int x, int y) const {
    xcb_connection_t* c = connection_->connection;
    auto* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 1, 1, ~0u),
        nullptr);
    // A failed request, such as a point outside the screen, gives 0, which cannot be told from a
    // black pixel.
    if (!image) return 0;
    std::uint32_t value = 0;
    if (xcb_get_image_data_length(image) >= 4) {
        const std::uint8_t* data = xcb_get_image_data(image);
        // Bytes 33 22 11 00 (hex) become 0x112233; the fourth byte is padding.
        value = static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[1]) << 8 | data[0];  // BGRX
    }
    std::free(image);
    return value;
}

int TestDisplay::darkPixels(int x, int y, int width, int height, int threshold) const {
    xcb_connection_t* c = connection_->connection;
    auto* image = xcb_get_image_reply(c,
                                      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root, static_cast<std::int16_t>(x),
                                                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                                                    static_cast<std::uint16_t>(height), ~0u),
                                      nullptr);
    if (!image) return 0;
    const std::uint8_t* data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    int dark = 0;
    for (int i = 0; i + 3 < length; i += 4) {
        // With the default threshold of 200, channels 60+60+60 = 180 count as dark and 70+70+70 =
        // 210 do not.
        if (data[i] + data[i + 1] + data[i + 2] < threshold) ++dark;
    }
    std::free(image);
    return dark;
}

bool TestDisplay::hasSystemTray() const {
    xcb_connection_t* c = connection_->connection;
    // A tray announces itself by owning this selection; the S0 suffix is the screen number.
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom) return false;
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    const bool held = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return held;
}


std::vector<std::uint32_t> TestDisplay::visibleWindows(const std::string& title) const {
    xcb_connection_t* c = connection_->connection;
    std::vector<std::uint32_t> found;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, connection_->root), nullptr);
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // Only direct children of the root are looked at, so a client window that a window manager has
    // put inside a frame is not found here; findWindow searches the whole tree.
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (mapped && windowName(c, children[i]) == title) found.push_back(children[i]);
    }
    std::free(tree);
    return found;
}

void TestDisplay::closeWindow(std::uint32_t window) const {
    xcb_connection_t* c = connection_->connection;
    // ICCCM 4.2.8.1: WM_DELETE_WINDOW in a WM_PROTOCOLS client message.
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window. The flush is needed because XCB buffers requests and no reply is awaited here.
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

bool TestDisplay::run(const std::string& program, const std::vector<std::string>& arguments) const {
    return runToEnd(program, arguments, "DISPLAY", name_) == 0;
}

}  // namespace morvala::test

namespace morvala::test {

namespace {

xcb_atom_t atomNamed(xcb_connection_t* c, const std::string& name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The 32-bit values of a property of any type.
std::vector<std::uint32_t> values32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    std::vector<std::uint32_t> values;
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    // Only format 32 data may be read as 32-bit values. The length is in bytes, so 8 bytes give 2
    // values; a missing property has format 0 and yields an empty vector.
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// Takes any type, so UTF8_STRING titles are read as well, unlike in windowName.
std::string textProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    std::string text;
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (reply) text.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return text;
}

// The window manager's title (_NET_WM_NAME), else the old one (WM_NAME).
std::string titleOf(xcb_connection_t* c, xcb_window_t window) {
    static const xcb_atom_t netWmName = atomNamed(c, "_NET_WM_NAME");
    std::string title = textProperty(c, window, netWmName);
    return title.empty() ? textProperty(c, window, XCB_ATOM_WM_NAME) : title;
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, xcb_window_t window) {
    std::vector<xcb_window_t> children;
    if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)) {
        const xcb_window_t* list = xcb_query_tree_children(tree);
        children.assign(list, list + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return children;
}

std::optional<xcb_window_t> parentOf(xcb_connection_t* c, xcb_window_t window) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree) return std::nullopt;
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    return parent;
}

// Once a window titled `insideTitle` is met, `nowInside` stays true for its whole subtree, while
// its siblings start again from the caller's value. With title "OK" and insideTitle "Alert", an
// "OK" under another window is passed over. An empty insideTitle accepts a match anywhere.
std::optional<xcb_window_t> findBelow(xcb_connection_t* c, xcb_window_t top, const std::string& title, bool inside,
                                      const std::string& insideTitle) {
    for (const xcb_window_t child : childrenOf(c, top)) {
        const std::string name = titleOf(c, child);
        const bool nowInside = inside || insideTitle.empty() || name == insideTitle;
        if (nowInside && name == title) return child;
        if (auto found = findBelow(c, child, title, nowInside, insideTitle)) return found;
    }
    return std::nullopt;
}

}  // namespace

bool TestDisplay::hasWindowManager() const {
    xcb_connection_t* c = connection_->connection;
    const xcb_atom_t check = atomNamed(c, "_NET_SUPPORTING_WM_CHECK");
    const auto fromRoot = values32(c, connection_->root, check);
    if (fromRoot.size() != 1) return false;
    // The root property can outlive the window manager that set it. Its window does not, so the
    // second read then comes back empty.
    const auto fromWindow = values32(c, fromRoot.front(), check);
    return fromWindow.size() == 1 && fromWindow.front() == fromRoot.front();
}

std::optional<TestDisplay::Window> TestDisplay::findWindow(const std::string& title, const std::string& insideTitle) const {
    return findBelow(connection_->connection, connection_->root, title, false, insideTitle);
}

std::optional<TestDisplay::Geometry> TestDisplay::geometry(Window window) const {
    xcb_connection_t* c = connection_->connection;
    auto* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!size) return std::nullopt;
    // xcb_get_geometry gives a position relative to the parent, which may be a frame. Translating
    // the window's own origin (0, 0) to the root gives screen coordinates instead.
    auto* place = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, connection_->root, 0, 0), nullptr);
    std::optional<Geometry> result;
    if (place) result = Geometry{place->dst_x, place->dst_y, size->width, size->height};
    std::free(place);
    std::free(size);
    return result;
}

std::optional<TestDisplay::Geometry> TestDisplay::frameGeometry(Window window) const {
    xcb_connection_t* c = connection_->connection;
    // The frame is the ancestor that is a child of the root.
    for (;;) {
        const auto parent = parentOf(c, window);
        if (!parent) return std::nullopt;
        // With a client inside a frame, the first pass moves from client to frame and the second
        // measures the frame. A window placed directly under the root is measured itself, so it
        // needs no frame.
        if (*parent == connection_->root) return geometry(window);
        window = *parent;
    }
}

std::vector<std::string> TestDisplay::atomList(Window window, const std::string& property) const {
    xcb_connection_t* c = connection_->connection;
    std::vector<std::string> names;
    for (const std::uint32_t atom : values32(c, window, atomNamed(c, property))) {
        auto* name = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
        if (!name) continue;
        names.emplace_back(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
        std::free(name);
    }
    return names;
}

std::optional<TestDisplay::Window> TestDisplay::windowProperty(Window window, const std::string& property) const {
    const auto values = values32(connection_->connection, window, atomNamed(connection_->connection, property));
    if (values.empty()) return std::nullopt;
    return values.front();
}

std::vector<std::uint32_t> TestDisplay::pixels(const Geometry& area) const {
    xcb_connection_t* c = connection_->connection;
    std::vector<std::uint32_t> colours;
    auto* image = xcb_get_image_reply(c,
                                      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root, static_cast<std::int16_t>(area.x),
                                                    static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                                                    static_cast<std::uint16_t>(area.height), ~0u),
                                      nullptr);
    if (!image) return colours;
    const std::uint8_t* data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    // Four bytes per pixel leave no padding between rows, so the pixel at column x and row y ends
    // up at index y * width + x.
    for (int i = 0; i + 3 < length; i += 4)
        colours.push_back(static_cast<std::uint32_t>(data[i + 2]) << 16 | static_cast<std::uint32_t>(data[i + 1]) << 8 | data[i]);  // BGRX
    std::free(image);
    return colours;
}

}  // namespace morvala::test
