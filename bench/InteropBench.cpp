// One request over the real message port and its echo back, next to the least any transport
// must do: the same bytes to another thread over a Unix socket and back. The two take turns in
// blocks, so that both meet the same load of a shared machine. The agent's main queue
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
#include <functional>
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

// Median and 99th percentile of the round trips, in microseconds, as <prefix>p50_us and <prefix>p99_us.
void reportLatency(benchmark::State& state, std::vector<double>& samples, const std::string& prefix) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters[prefix + "p50_us"] = samples[samples.size() / 2];
    state.counters[prefix + "p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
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

// The least any transport must do: a frame of the request's size to an echo thread over a Unix
// socket and back whole.
class BareEcho {
public:
    explicit BareEcho(const std::string& request)
        : frame_(lnx::frames::encode({static_cast<std::uint32_t>(request.size()), 1, 0}, Data(request.begin(), request.end()))),
          back_(frame_.size()) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_) != 0) return;
        echo_ = std::thread([this] {
            Data buffer(frame_.size());
            while (exchange(pair_[1], nullptr, buffer.data()) && send(pair_[1], buffer.data(), buffer.size(), MSG_NOSIGNAL) > 0) {
            }
        });
    }
    ~BareEcho() {
        if (!echo_.joinable()) return;
        shutdown(pair_[0], SHUT_RDWR);
        echo_.join();
        close(pair_[0]);
        close(pair_[1]);
    }
    BareEcho(const BareEcho&) = delete;
    BareEcho& operator=(const BareEcho&) = delete;

    bool ready() const { return echo_.joinable(); }
    bool pingPong() { return exchange(pair_[0], frame_.data(), back_.data()); }
    std::size_t bytes() const { return frame_.size(); }

private:
    bool exchange(int fd, const std::uint8_t* out, std::uint8_t* in) const {
        if (out && send(fd, out, frame_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame_.size())) return false;
        for (std::size_t got = 0; got < frame_.size();) {
            const ssize_t n = recv(fd, in + got, frame_.size() - got, 0);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    const Data frame_;
    Data back_;
    int pair_[2] = {-1, -1};
    std::thread echo_;
};

// Our round trip and the bare one take turns in blocks, so that both meet the same load of a
// shared machine (it changes over seconds, and a wake-up of another thread costs several times
// more while the processors idle than while they are busy), and each runs warm as it would
// alone: a block's first round trip wakes threads that the other block left idle, and is not
// counted, on either side. Ours reports p50_us and p99_us, the bare one bare_p50_us and
// bare_p99_us.
constexpr std::size_t kBlock = 100;

void takingTurns(benchmark::State& state, const std::function<bool()>& ours, const std::string& bareRequest) {
    BareEcho bare(bareRequest);
    if (!bare.ready()) {
        state.SkipWithError("socketpair failed");
        return;
    }
    std::vector<double> samples, bareSamples;
    std::size_t turn = 0;
    for (auto _ : state) {
        const bool oursNow = turn / kBlock % 2 == 0;
        const auto start = Clock::now();
        const bool ok = oursNow ? ours() : bare.pingPong();
        const double took = microsecondsSince(start);
        if (turn++ % kBlock != 0) (oursNow ? samples : bareSamples).push_back(took);
        if (!ok) state.SkipWithError(oursNow ? "our round trip failed" : "the bare ping-pong failed");
    }
    reportLatency(state, samples, "");
    reportLatency(state, bareSamples, "bare_");
    state.counters["bytes"] = static_cast<double>(bare.bytes());
}

// The connect request as the sending half puts it on the wire.
std::string connectRequest() {
    Value request = connectArguments();
    request.set("command", "connect");
    const std::optional<Data> bytes = InteropWire::encode(request);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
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
    WokenMainLoop mainLoop(dispatch);
    Interop preferences(ports, name);
    const Value arguments = connectArguments();
    takingTurns(
        state,
        [&] {
            Value dict = arguments.deepCopy();
            return interop_request(preferences, "connect", &dict) == 0;
        },
        connectRequest());
}

// The deep request straight through the sending half's port, as any process of the user can
// send it, beside the same bytes echoed whole (the agent answers it with an empty frame). The
// agent's decoding error goes to its standard error, muted here.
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
    takingTurns(
        state,
        [&] {
            const RemoteMessagePort::Reply reply = remote->sendRequest(0, request, 1.0, 1.0);
            return reply.status == kMessagePortSuccess && !reply.data;
        },
        xml);
    dup2(savedError, 2);
    close(savedError);
    close(devNull);
}

BENCHMARK(BM_InteropRoundTrip)->UseRealTime();
BENCHMARK(BM_InteropRoundTripDeep64KiB)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvala
