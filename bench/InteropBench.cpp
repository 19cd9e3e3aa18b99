// One "connect" request over the real message port and its echo back, next to the least any
// transport must do: the same bytes to another thread over a Unix socket and back.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Common/Interop.h"
#include "Foundation/PropertyList.h"
#include "Platform/Linux/SocketFrames.h"
#include "Platform/Linux/SocketMessagePorts.h"
#include "Platform/Linux/ThreadDispatch.h"

namespace morvala {
namespace {

using Clock = std::chrono::steady_clock;

Value connectArguments() {
    Value dict = Value::dictionary();
    dict.set("device", "00-11-22-33-44-55");
    return dict;
}

// Median and 99th percentile of the round trips, in microseconds.
void reportLatency(benchmark::State& state, std::vector<double>& samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters["p50_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

double microsecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void BM_InteropRoundTrip(benchmark::State& state) {
    lnx::ThreadDispatch dispatch;
    lnx::SocketMessagePorts ports(dispatch);
    const std::string name = "morvala.bench." + std::to_string(getpid());
    Interop agent(ports, name);
    if (interop_setup(agent, [](const Value& request) { benchmark::DoNotOptimize(request); }) != 0) {
        state.SkipWithError("port name taken");
        return;
    }
    std::thread mainThread([&] { dispatch.run(); });
    Interop preferences(ports, name);
    std::vector<double> samples;
    for (auto _ : state) {
        Value dict = connectArguments();
        const auto start = Clock::now();
        const std::int32_t result = interop_request(preferences, "connect", &dict);
        samples.push_back(microsecondsSince(start));
        if (result != 0) state.SkipWithError("request failed");
    }
    dispatch.stop();
    mainThread.join();
    reportLatency(state, samples);
}
BENCHMARK(BM_InteropRoundTrip)->UseRealTime();

// The request's frame goes to an echo thread and comes back whole.
void BM_BareSocketPingPong(benchmark::State& state) {
    Value request = connectArguments();
    request.set("command", "connect");
    const std::string xml = PropertyList::encodeXML(request).bytes;
    const Data frame = lnx::frames::encode({static_cast<std::uint32_t>(xml.size()), 1, 0}, Data(xml.begin(), xml.end()));
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    const auto exchange = [size = frame.size()](int fd, const std::uint8_t* out, std::uint8_t* in) {
        if (out && send(fd, out, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return false;
        for (std::size_t got = 0; got < size;) {
            const ssize_t n = recv(fd, in + got, size - got, 0);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    };
    std::thread echo([&, size = frame.size()] {
        Data buffer(size);
        while (exchange(pair[1], nullptr, buffer.data()) && send(pair[1], buffer.data(), size, MSG_NOSIGNAL) > 0) {
        }
    });
    Data back(frame.size());
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ok = exchange(pair[0], frame.data(), back.data());
        samples.push_back(microsecondsSince(start));
        if (!ok) state.SkipWithError("ping-pong failed");
    }
    shutdown(pair[0], SHUT_RDWR);
    echo.join();
    close(pair[0]);
    close(pair[1]);
    reportLatency(state, samples);
    state.counters["bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(BM_BareSocketPingPong)->UseRealTime();

}  // namespace
}  // namespace morvala
