// The key path end to end: a key pressed and released as real X input (XTEST) on a display of
// its own, to its report's ten bytes at the host's end of the transport. Through the real agent,
// connected to this program as its host on the virtual transport; and through the least any
// program must do, a bare Xlib window that writes the same bytes to a SEQPACKET socket pair.
// The two take turns key by key, so that both meet the same load of a shared machine. Presses and
// releases each report their median and 99th percentile in microseconds, the agent's as
// agent_press_p50_us and so on, the bare window's as bare_press_p50_us.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Linux/Virtual/VirtualAir.h"
#include "bench/Percentiles.h"
#include "tests/Apps/AgentDesktop.h"

// Last: Xlib's macros (Status, None) would rename what the headers above declare.
#include <X11/Xlib.h>

namespace morvala {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using Report = std::array<std::uint8_t, 10>;

// X's key code of B on the standard keymaps, and its report pressed and released.
constexpr std::uint8_t kKeyB = 56;
constexpr Report kPressed = {0xA1, 0x01, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr Report kReleased = {0xA1, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr int kKeys = 2000;

// The next packet on the socket; nothing when none comes within two seconds.
std::optional<Report> nextReport(int fd) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 2000) != 1) return std::nullopt;
    std::uint8_t bytes[64];
    const ssize_t got = recv(fd, bytes, sizeof bytes, 0);
    if (got != static_cast<ssize_t>(Report{}.size())) return std::nullopt;
    Report report;
    std::memcpy(report.data(), bytes, report.size());
    return report;
}

// Real key input on a display, as XTEST makes it.
class XTestKeyboard {
public:
    explicit XTestKeyboard(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~XTestKeyboard() { xcb_disconnect(connection_); }
    void key(std::uint8_t code, bool press) {
        xcb_test_fake_input(connection_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_;
};

// One display's way from a key to the host: who presses, where the reports arrive, and the
// times of each press and release.
struct KeyPath {
    XTestKeyboard& keyboard;
    int host;
    std::vector<double> presses{}, releases{};

    // Presses and releases B, each time until its report arrives; what went wrong, or nothing.
    std::optional<std::string> typeKey() {
        for (const bool press : {true, false}) {
            const auto start = Clock::now();
            keyboard.key(kKeyB, press);
            const auto report = nextReport(host);
            (press ? presses : releases).push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            if (report == (press ? kPressed : kReleased)) continue;
            std::string got = report ? "" : " nothing";
            if (report)
                for (const std::uint8_t byte : *report) got += " " + std::to_string(byte);
            return std::string(press ? "the press" : "the release") + " gave" + got;
        }
        return std::nullopt;
    }
    void report(benchmark::State& state, const std::string& prefix) {
        bench::reportPercentiles(state, presses, prefix + "press_");
        bench::reportPercentiles(state, releases, prefix + "release_");
    }
};

// A bare Xlib window with the keyboard focus that writes a report for each key event it gets.
class BareWindow {
public:
    BareWindow(const std::string& display, int socket) : socket_(socket) {
        if (pipe(stop_) != 0) return;
        thread_ = std::thread([this, display] { run(display); });
    }
    ~BareWindow() {
        if (!thread_.joinable()) return;
        [[maybe_unused]] const ssize_t wrote = write(stop_[1], "x", 1);
        thread_.join();
        close(stop_[0]);
        close(stop_[1]);
    }
    // Whether the window holds the keyboard focus and reads keys.
    bool ready() { return readiness_.get_future().wait_for(10s) == std::future_status::ready; }

private:
    void run(const std::string& name) {
        Display* display = XOpenDisplay(name.c_str());
        if (!display) return;
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(display, window, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
        XMapWindow(display, window);
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop_[0], POLLIN, 0}};
        for (bool stopping = false; !stopping;) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify) XSetInputFocus(display, window, RevertToParent, CurrentTime);
                if (event.type == FocusIn) readiness_.set_value();
                if (event.type == KeyPress || event.type == KeyRelease) {
                    const Report& report = event.type == KeyPress ? kPressed : kReleased;
                    send(socket_, report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                }
            }
            XFlush(display);
            if (poll(fds, 2, -1) < 0) break;
            stopping = fds[1].revents != 0;
        }
        XCloseDisplay(display);
    }

    int socket_;
    int stop_[2] = {-1, -1};
    std::promise<void> readiness_;
    std::thread thread_;
};

// This program as the host the agent connects to: it listens on the virtual air at the host's
// address, answers the link's and each channel's hello, and keeps the channels' sockets.
class RawHost {
public:
    static constexpr const char* kAddress = "02-4d-56-00-00-b1";
    RawHost()
        : link_(lnx::air::listenOn(kAddress, lnx::air::linkEndpoint())),
          control_(lnx::air::listenOn(kAddress, lnx::air::psmEndpoint(bt::kPSMControl))),
          interrupt_(lnx::air::listenOn(kAddress, lnx::air::psmEndpoint(bt::kPSMInterrupt))) {}
    ~RawHost() {
        for (int fd : {link_, control_, interrupt_, linkSocket_, controlSocket_, interruptSocket_})
            if (fd >= 0) close(fd);
    }
    // Answers the agent until its interrupt channel is open; its socket, or -1.
    int acceptKeyboard() {
        const auto deadline = Clock::now() + 15s;
        while (interruptSocket_ < 0 && Clock::now() < deadline) {
            pollfd fds[3] = {{link_, POLLIN, 0}, {control_, POLLIN, 0}, {interrupt_, POLLIN, 0}};
            if (poll(fds, 3, 100) <= 0) continue;
            if (fds[0].revents) linkSocket_ = greet(link_, true);
            if (fds[1].revents) controlSocket_ = greet(control_, false);
            if (fds[2].revents) interruptSocket_ = greet(interrupt_, false);
        }
        return interruptSocket_;
    }
    // Drops whatever came on the interrupt channel so far.
    void drain() {
        std::uint8_t bytes[64];
        while (recv(interruptSocket_, bytes, sizeof bytes, MSG_DONTWAIT) > 0) {}
    }

private:
    static int greet(int listener, bool link) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return -1;
        lnx::air::receiveMessage(fd, 2000);
        const Value answer = link ? lnx::air::helloOf({kAddress, "Bench Host", 0x10010C}) : Value(Dictionary{{"status", Value(0)}});
        lnx::air::sendMessage(fd, answer);
        return fd;
    }

    int link_, control_, interrupt_;
    int linkSocket_ = -1, controlSocket_ = -1, interruptSocket_ = -1;
};

void BM_KeyToTransportAgentBesideBareWindow(benchmark::State& state) {
    test::AgentDesktop desktop;
    desktop.writeConfigWithDevice(RawHost::kAddress, "Bench Host", "computer");
    auto agent = desktop.startAgent();
    if (!test::AgentDesktop::linesUntil(*agent, "Morvala agent launched.")) return state.SkipWithError("the agent did not start");
    RawHost host;
    auto sender = desktop.start(INTEROP_PEER, {"request", "Q5ZK2RW8XM.com.vostra.mvk.site.io", "connect", RawHost::kAddress});
    const int interrupt = host.acceptKeyboard();
    if (interrupt < 0) return state.SkipWithError("the agent did not open its interrupt channel");
    if (!test::AgentDesktop::linesUntil(*agent, "Connection establishment complete successfully"))
        return state.SkipWithError("the agent did not connect");
    if (!desktop.display().waitForFocus("Morvala")) return state.SkipWithError("the input window did not get the keyboard");
    host.drain();

    test::TestDisplay bareDisplay;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return state.SkipWithError("no socket pair");
    {
        BareWindow window(bareDisplay.name(), pair[0]);
        XTestKeyboard agentKeyboard(desktop.display().name()), bareKeyboard(bareDisplay.name());
        KeyPath throughAgent{agentKeyboard, interrupt}, bare{bareKeyboard, pair[1]};
        if (!window.ready()) state.SkipWithError("the bare window did not get the keyboard focus");
        for (auto _ : state) {
            if (state.error_occurred()) break;
            if (const auto error = throughAgent.typeKey()) state.SkipWithError(("agent: " + *error).c_str());
            else if (const auto bareError = bare.typeKey()) state.SkipWithError(("bare window: " + *bareError).c_str());
            // The agent's log is read as it goes, so that it never waits on a full pipe.
            while (agent->readLine(0ms)) {}
        }
        throughAgent.report(state, "agent_");
        bare.report(state, "bare_");
    }
    close(pair[0]);
    close(pair[1]);
}
BENCHMARK(BM_KeyToTransportAgentBesideBareWindow)->Iterations(kKeys)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvala
