// One request over the real message port and its echo back, next to the least any transport
// must do: the same bytes to another thread over a Unix socket and back. The agent's main queue
// runs as the programs run it: a task queued from another thread wakes the loop (an event file,
// as Qt's posted events do), and the loop runs what is due.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Common/Interop.h"
#include "Common/InteropWire.h"
#include "Platform/Linux/Sockets/SocketFrames.h"
#include "Platform/Linux/Sockets/SocketMessagePorts.h"
#include "Platform/Linux/Process/ThreadDispatch.h"

namespace morvala {
namespace {

using Clock = std::chrono::steady_clock;

Value connectArguments() {
    Value dict = Value::dictionary();
    dict.set("device", "00-11-22-33-44-55");
    return dict;
}

// A hostile request of nearly 64 KiB: arrays nested about 4,300 deep in compact XML, far past
// what a request may hold; the agent refuses it and answers without data.
std::string deepRequest() {
    const std::size_t levels = (60 * 1024) / 15;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    for (std::size_t i = 0; i < levels; ++i) xml += "<array>";
    for (std::size_t i = 0; i < levels; ++i) xml += "</array>";
    return xml + "</plist>";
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

// The agent's main thread: sleeps until a task is queued, then runs what is due.
class WokenMainLoop {
public:
    explicit WokenMainLoop(lnx::ThreadDispatch& dispatch) : dispatch_(dispatch) {
        dispatch_.setWakeHandler([fd = wake_] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
        });
        thread_ = std::thread([this] {
            while (!stopping_) {
                pollfd p{wake_, POLLIN, 0};
                poll(&p, 1, 100);
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = read(wake_, &count, sizeof count);
                dispatch_.runDue(0);
            }
        });
    }
    ~WokenMainLoop() {
        stopping_ = true;
        thread_.join();
        dispatch_.setWakeHandler(nullptr);
        close(wake_);
    }
    WokenMainLoop(const WokenMainLoop&) = delete;
    WokenMainLoop& operator=(const WokenMainLoop&) = delete;

private:
    lnx::ThreadDispatch& dispatch_;
    int wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

void roundTrips(benchmark::State& state, const Value& arguments) {
    lnx::ThreadDispatch dispatch;
    lnx::SocketMessagePorts ports(dispatch);
    const std::string name = "morvala.bench." + std::to_string(getpid());
    Interop agent(ports, name);
    if (interop_setup(agent, [](const Value& request) { benchmark::DoNotOptimize(request); }) != 0) {
        state.SkipWithError("port name taken");
        return;
    }
    WokenMainLoop mainLoop(dispatch);
    Interop preferences(ports, name);
    std::vector<double> samples;
    for (auto _ : state) {
        Value dict = arguments.deepCopy();
        const auto start = Clock::now();
        const std::int32_t result = interop_request(preferences, "connect", &dict);
        samples.push_back(microsecondsSince(start));
        if (result != 0) state.SkipWithError("request failed");
    }
    reportLatency(state, samples);
}

// The connect request as the sending half puts it on the wire.
std::string connectRequest() {
    Value request = connectArguments();
    request.set("command", "connect");
    const std::optional<Data> bytes = InteropWire::encode(request);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The request's frame goes to an echo thread and comes back whole.
void pingPongs(benchmark::State& state, const std::string& request) {
    const Data frame = lnx::frames::encode({static_cast<std::uint32_t>(request.size()), 1, 0}, Data(request.begin(), request.end()));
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

// The deep request straight through the sending half's port, as any process of the user can
// send it. The agent's decoding error goes to its standard error, muted here.
void BM_InteropRoundTripDeep64KiB(benchmark::State& state) {
    lnx::ThreadDispatch dispatch;
    lnx::SocketMessagePorts ports(dispatch);
    const std::string name = "morvala.bench.deep." + std::to_string(getpid());
    Interop agent(ports, name);
    if (interop_setup(agent, [](const Value& request) { benchmark::DoNotOptimize(request); }) != 0) {
        state.SkipWithError("port name taken");
        return;
    }
    WokenMainLoop mainLoop(dispatch);
    const auto remote = ports.createRemote(name);
    const std::string xml = deepRequest();
    const Data request(xml.begin(), xml.end());
    const int savedError = dup(2);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(devNull, 2);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        const RemoteMessagePort::Reply reply = remote->sendRequest(0, request, 1.0, 1.0);
        samples.push_back(microsecondsSince(start));
        if (reply.status != kMessagePortSuccess || reply.data) state.SkipWithError("the deep request was not refused");
    }
    dup2(savedError, 2);
    close(savedError);
    close(devNull);
    reportLatency(state, samples);
    state.counters["bytes"] = static_cast<double>(xml.size());
}

// The same bytes to an echo thread and back, framed alike (the bare case echoes a whole frame;
// the agent answers the deep request with an empty one).
void BM_BareSocketPingPongDeep64KiB(benchmark::State& state) {
    pingPongs(state, deepRequest());
}

void BM_InteropRoundTrip(benchmark::State& state) { roundTrips(state, connectArguments()); }
void BM_BareSocketPingPong(benchmark::State& state) { pingPongs(state, connectRequest()); }

BENCHMARK(BM_InteropRoundTrip)->UseRealTime();
BENCHMARK(BM_BareSocketPingPong)->UseRealTime();
BENCHMARK(BM_InteropRoundTripDeep64KiB)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSocketPingPongDeep64KiB)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvala
