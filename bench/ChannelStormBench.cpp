// Hosts that open a channel and drop it at once, 200 in a burst while the main queue is busy,
// then one host that stays, against the BlueZ channel listener over a local SEQPACKET socket
// that stands for the L2CAP one. Reports the sockets the listener still holds for the hosts
// that left (sockets_held), the channels handed over (handed_over), and the time from the main
// queue's release to the staying host's channel being handed over (drain_ms).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Linux/BlueZ/BlueZChannelListener.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "tests/Support/OpenSockets.h"

namespace morvala {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kHosts = 200;

void BM_BurstOfHostsThatLeave(benchmark::State& state) {
    double held = 0, handed = 0, drainMs = 0;
    int round = 0;
    for (auto _ : state) {
        lnx::ThreadDispatch dispatch;  // run only below: until then, a busy main queue
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        const std::string path = "morvala-storm-bench-" + std::to_string(getpid()) + "-" + std::to_string(round++);
        std::memcpy(name.sun_path + 1, path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        bind(fd, reinterpret_cast<const sockaddr*>(&name), length);
        ::listen(fd, 16);
        std::vector<std::shared_ptr<bt::L2CAPChannel>> opened;
        auto listener = lnx::BlueZChannelListener::adopt(
            dispatch, fd, bt::kPSMControl, [&](bt::UserNotification&, std::shared_ptr<bt::L2CAPChannel> c) { opened.push_back(c); },
            [](const bdaddr_t&) { return std::shared_ptr<bt::RemoteDevice>(); }, {});
        const auto connectOne = [&] {
            const int host = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            connect(host, reinterpret_cast<const sockaddr*>(&name), length);
            return host;
        };

        const std::size_t before = test::socketsOf();
        for (int i = 0; i < kHosts; ++i) close(connectOne());
        // The accepting thread catches up with the burst.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        held += std::max(0.0, static_cast<double>(test::socketsOf()) - static_cast<double>(before));
        const int kept = connectOne();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

        const auto released = Clock::now();
        while (opened.empty()) dispatch.runDue(1'000'000);
        drainMs += std::chrono::duration<double, std::milli>(Clock::now() - released).count();
        while (dispatch.runDue(50'000'000) > 0) {
        }
        handed += static_cast<double>(opened.size());

        listener->unregister();
        for (const auto& c : opened) c->closeChannel();
        close(kept);
        std::vector<std::weak_ptr<bt::L2CAPChannel>> weak(opened.begin(), opened.end());
        opened.clear();
        while (std::any_of(weak.begin(), weak.end(), [](const auto& w) { return !w.expired(); })) dispatch.runDue(10'000'000);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["sockets_held"] = held / n;
    state.counters["handed_over"] = handed / n;
    state.counters["drain_ms"] = drainMs / n;
}
BENCHMARK(BM_BurstOfHostsThatLeave)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvala
