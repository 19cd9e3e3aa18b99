// A key event in, its report's bytes out of the virtual transport's socket at the host's end,
// beside a bare SEQPACKET send and receive of the same ten bytes. Each reports its median and
// 99th percentile in microseconds (p50_us, p99_us).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Agent/InputController.h"
#include "bench/Percentiles.h"
#include "tests/Support/InputControllerPorts.h"
#include "Common/Device.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Linux/Virtual/VirtualAir.h"
#include "Platform/Linux/Virtual/VirtualBluetooth.h"

namespace morvala {
namespace {

using Clock = std::chrono::steady_clock;
using bench::reportPercentiles;

class KeyWindow final : public InputWindowAccess {
public:
    bool isKeyWindow() const override { return true; }
    bool isVisible() const override { return true; }
    InputViewAccess* contentView() override { return nullptr; }
    InputController* nextResponder() override { return nullptr; }
};

// The agent's controller on the virtual air with an adopted interrupt channel, and the host's
// end of that channel as a plain socket.
struct Link {
    Link() {
        controller.setWindow(&window);
        auto device = Device::device();
        device->setAddress(kHost);
        controller.setDevice(device);
        std::promise<void> adopted;
        auto registration = bluetooth.registerForChannelOpenNotifications(
            [&](bt::UserNotification&, std::shared_ptr<bt::L2CAPChannel> channel) {
                controller.setChannelInt(channel);
                adopted.set_value();
            },
            bt::kPSMInterrupt, bt::ChannelDirection::Incoming);
        // The host brings up its link and opens the interrupt channel, by hand.
        link = lnx::air::connectTo(kAgent, lnx::air::linkEndpoint());
        lnx::air::sendMessage(link, lnx::air::helloOf({kHost, "Bench Host", 0x10010C}));
        lnx::air::receiveMessage(link, 2000);
        interrupt = lnx::air::connectTo(kAgent, lnx::air::psmEndpoint(bt::kPSMInterrupt));
        lnx::air::sendMessage(interrupt, Value(Dictionary{{"address", Value(kHost)}}));
        lnx::air::receiveMessage(interrupt, 2000);
        adopted.get_future().wait_for(std::chrono::seconds(5));
        registration->unregister();
    }
    ~Link() {
        close(interrupt);
        close(link);
        dispatch.stop();
        mainThread.join();
    }

    static constexpr const char* kAgent = "02-4d-56-00-bb-01";
    static constexpr const char* kHost = "02-4d-56-00-bb-02";
    lnx::ThreadDispatch dispatch;
    std::thread mainThread{[this] { dispatch.run(); }};
    lnx::VirtualBluetooth bluetooth{dispatch, {kAgent, "Bench Agent", 0x2540}};
    KeyWindow window;
    test::InputControllerPorts ports;
    InputController controller{ports.parts(dispatch, {.bluetooth = &bluetooth})};
    int link = -1;
    int interrupt = -1;
};

void BM_KeyEventToTransportSocket(benchmark::State& state) {
    Link bench;
    if (!bench.controller.channelInt()) {
        state.SkipWithError("the interrupt channel did not open");
        return;
    }
    const Event down{Event::kKeyDown, 0x00, 0, false, {}};
    const Event up{Event::kKeyUp, 0x00, 0, false, {}};
    std::uint8_t received[64];
    std::vector<double> micros, presses, releases;
    bool press = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The caller stands in for the event-processor queue's thread.
        bench.controller.processEvent(press ? down : up);
        const ssize_t got = recv(bench.interrupt, received, sizeof received, 0);
        const double took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        micros.push_back(took);
        (press ? presses : releases).push_back(took);
        if (got != 10) {
            state.SkipWithError("the report did not arrive whole");
            break;
        }
        press = !press;
    }
    reportPercentiles(state, micros);
    reportPercentiles(state, presses, "press_");
    reportPercentiles(state, releases, "release_");
}
BENCHMARK(BM_KeyEventToTransportSocket)->Iterations(20000);

void BM_BareSeqpacketSend(benchmark::State& state) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    const std::uint8_t report[10] = {0xA1, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::uint8_t received[64];
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        send(pair[0], report, sizeof report, MSG_NOSIGNAL | MSG_DONTWAIT);
        const ssize_t got = recv(pair[1], received, sizeof received, 0);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        benchmark::DoNotOptimize(got);
    }
    reportPercentiles(state, micros);
    close(pair[0]);
    close(pair[1]);
}
BENCHMARK(BM_BareSeqpacketSend)->Iterations(20000);

}  // namespace
}  // namespace morvala
