// What hostile input costs the real programs: each hostile property list (bench/HostileDocuments.h)
// as the settings file the agent and the preferences program start on, and hostile requests to
// the agent's message port. A harness, not a microbenchmark: each start runs on a display, a
// session bus and a tray of its own. Run it inside tools/with-test-services, whose network
// namespace keeps the message port apart from any other agent of this user.
//
//   hostile_program_bench
//
// For each input: the main thread's CPU time, and the peak of resident memory and how far it
// lies above the program's own size without the input. A start on a hostile file is read
// against the median of three ordinary starts at the same point, peak beside peak (so either may
// come out a little below it); a request against the idle agent just before it. Goal: under 100
// ms of the main thread and 64 MB above the idle size.
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Common/Interop.h"
#include "Platform/Linux/Sockets/SocketFrames.h"
#include "bench/HostileDocuments.h"
#include "tests/Apps/AgentDesktop.h"

namespace {

using namespace morvala;
using namespace std::chrono_literals;

// The usage question is answered already: the preferences program starts its agent, and the
// agent that serves the requests runs without an alert.
const std::string kOrdinaryConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "<key>UseMetricoreAsked</key><true/>\n</dict>\n</plist>\n";

// How long the process's main thread has run, from the scheduler's own count in nanoseconds.
double mainThreadMilliseconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = 0;
    in >> nanoseconds;
    return nanoseconds / 1e6;
}

// A line of /proc/<pid>/status, in kB.
long statusKilobytes(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

// Starts the high-water mark of resident memory anew at the present size.
void resetPeak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

struct Reading {
    double mainMilliseconds = 0;
    long peakKilobytes = 0;
    long residentKilobytes = 0;
};

Reading readingOf(pid_t pid) {
    return {mainThreadMilliseconds(pid), statusKilobytes(pid, "VmHWM"), statusKilobytes(pid, "VmRSS")};
}

// A settings file that asks nothing of the agent's start: none of the hostile files holds the
// answer to the usage question either, so that both starts end at the same point.
const std::string kOrdinaryAgentConfig = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict/>\n</plist>\n";

// One program started on a settings file, read once it has shown that its start is over: the
// agent's usage question on screen (asked once it has read its settings and set up everything
// else), the preferences program's window.
std::optional<Reading> startOn(const std::string& config, bool agent) {
    test::AgentDesktop desktop;
    desktop.writeConfig(config);
    auto program = agent ? desktop.startAgent() : desktop.startPreferences();
    const auto started = [&] {
        return agent ? desktop.alertIsUp() : !desktop.display().visibleWindows("Morvala Preferences").empty();
    };
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::optional<Reading> reading;
    while (!reading && std::chrono::steady_clock::now() < deadline) {
        if (started()) reading = readingOf(program->pid());
        // Its output is read as it comes, so that the program never waits for room in the pipe.
        else program->readLine(20ms);
    }
    while (program->readLine(100ms)) {
    }
    return reading;
}

double megabytes(long kilobytes) { return static_cast<double>(kilobytes) / 1024.0; }

void printRow(const std::string& input, std::size_t bytes, const std::string& outcome, double mainMs, long peakKilobytes,
              long baseKilobytes) {
    std::printf("%-44s %10zu  %-10s %9.1f  %9.1f  %9.1f\n", input.c_str(), bytes, outcome.c_str(), mainMs, megabytes(peakKilobytes),
                megabytes(peakKilobytes - baseKilobytes));
}

void printHeader(const char* title) {
    std::printf("\n%-44s %10s  %-10s %9s  %9s  %9s\n", title, "bytes", "outcome", "main ms", "peak MB", "above MB");
}

bool settingsFiles(bool agent) {
    const char* program = agent ? "agent" : "preferences program";
    // The first start loads what later ones find cached; the ordinary start is the median of three.
    const std::string& config = agent ? kOrdinaryAgentConfig : kOrdinaryConfig;
    startOn(config, agent);
    std::vector<Reading> starts;
    for (int i = 0; i < 3; ++i) {
        if (const std::optional<Reading> reading = startOn(config, agent)) starts.push_back(*reading);
    }
    std::sort(starts.begin(), starts.end(), [](const Reading& a, const Reading& b) { return a.mainMilliseconds < b.mainMilliseconds; });
    const std::optional<Reading> ordinary = starts.size() == 3 ? std::optional<Reading>(starts[1]) : std::nullopt;
    if (!ordinary) {
        std::fprintf(stderr, "the %s did not start on an ordinary settings file\n", program);
        return false;
    }
    std::printf("\n%s on an ordinary settings file: main thread %.1f ms to start, %.1f MB resident, %.1f MB at most\n", program,
                ordinary->mainMilliseconds, megabytes(ordinary->residentKilobytes), megabytes(ordinary->peakKilobytes));
    printHeader((std::string("settings file, ") + program).c_str());
    for (const bench::Case& c : bench::hostileDocuments()) {
        const std::string bytes = c.make();
        const std::optional<Reading> hostile = startOn(bytes, agent);
        if (!hostile) {
            printRow(c.name, bytes.size(), "no start", 0, 0, 0);
            continue;
        }
        // Above an ordinary start: what the file itself cost.
        printRow(c.name, bytes.size(), "started", hostile->mainMilliseconds - ordinary->mainMilliseconds, hostile->peakKilobytes,
                 ordinary->peakKilobytes);
    }
    return true;
}

struct Request {
    std::string name;
    std::string bytes;
};

// A request in the port's own form: its magic, then what follows.
std::string wire(const std::string& body) { return std::string("MVK\x01", 4) + body; }
std::string little32(std::uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); }

std::vector<Request> hostileRequests() {
    std::vector<Request> requests;
    for (const bench::Case& c : bench::hostileDocuments()) {
        std::string bytes = c.make();
        if (bytes.size() <= lnx::frames::kMaxMessageSize) requests.push_back({c.name, std::move(bytes)});
    }
    requests.push_back({"xml_4300_levels", test::nestedXml(4300)});
    requests.push_back({"binary_16KiB_string_24000_references",
                        bench::binaryPlist({bench::sharedArray(24000, 2), bench::marker(0x5, 16384) + std::string(16384, 'x')}, 2)});
    requests.push_back({"wire_array_claiming_4G_elements", wire("\x08" + little32(0xFFFFFFFF))});
    std::string deep;
    while (deep.size() + 5 < lnx::frames::kMaxMessageSize - 8) deep += "\x08" + little32(1);
    requests.push_back({"wire_13000_levels", wire(deep + "\x02")});
    std::string dictionary = "\x09" + little32(6000);
    for (std::uint32_t i = 0; i < 6000; ++i) {
        const std::string key = std::to_string(i);
        dictionary += little32(static_cast<std::uint32_t>(key.size())) + key + "\x02";
    }
    requests.push_back({"wire_dictionary_of_6000_keys", wire(dictionary)});
    return requests;
}

// The process that serves the socket's other end.
pid_t peerPid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 ? credentials.pid : -1;
}

// Sends the bytes to the port of the agent `agent` as they are, and says how it answered: the
// reply's size, or that it closed the connection. A frame's header is put before `payload`
// unless `framed` is false.
std::string exchange(pid_t agent, const std::string& payload, bool framed) {
    sockaddr_un address;
    socklen_t length = 0;
    lnx::frames::abstractAddress(kInteropPortName, geteuid(), address, length);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval second{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
    std::string outcome;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        outcome = "no port";
    } else if (peerPid(fd) != agent) {
        outcome = "not ours";  // another agent of this user: run inside tools/with-test-services
    } else {
        const lnx::frames::Header header{static_cast<std::uint32_t>(payload.size()), 1, 0};
        const std::string bytes =
            (framed ? std::string(reinterpret_cast<const char*>(&header), lnx::frames::kHeaderSize) : std::string()) + payload;
        [[maybe_unused]] const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        std::uint8_t reply[lnx::frames::kHeaderSize];
        std::size_t got = 0;
        ssize_t n = 0;
        while (got < sizeof reply && (n = recv(fd, reply + got, sizeof reply - got, 0)) > 0) got += static_cast<std::size_t>(n);
        // Closed with bytes of ours unread, the connection reads as reset.
        if (got < sizeof reply) outcome = n == 0 || errno == ECONNRESET ? "closed" : "no reply";
        else if (lnx::frames::decodeHeader(reply).length == 0) outcome = "refused";
        else outcome = "answered";
    }
    close(fd);
    return outcome;
}

// A header announcing 4 MiB and as much of it as the agent takes before it closes the connection.
std::string oversizedFrame() {
    const lnx::frames::Header header{4u << 20, 1, 0};
    return std::string(reinterpret_cast<const char*>(&header), lnx::frames::kHeaderSize) + std::string(60 * 1024, 'x');
}

bool messagePort() {
    test::AgentDesktop desktop;
    desktop.writeConfig(kOrdinaryConfig);
    auto agent = desktop.startAgent();
    if (!test::AgentDesktop::linesUntil(*agent, "Morvala agent launched.")) {
        std::fprintf(stderr, "the agent did not start\n");
        return false;
    }
    const pid_t pid = agent->pid();
    std::printf("\nagent idle: %.1f MB resident\n", megabytes(statusKilobytes(pid, "VmRSS")));
    printHeader("message-port request to the agent");
    const auto measure = [&](const std::string& name, const std::string& bytes, bool framed) {
        resetPeak(pid);
        const long idle = statusKilobytes(pid, "VmRSS");
        const double before = mainThreadMilliseconds(pid);
        // The agent's log lines are read meanwhile: it may log a request whole, and must not wait
        // for room in the pipe.
        std::atomic<bool> answered{false};
        std::thread reader([&] {
            while (!answered) agent->readLine(10ms);
        });
        const std::string outcome = exchange(pid, bytes, framed);
        answered = true;
        reader.join();
        printRow(name, bytes.size(), outcome, mainThreadMilliseconds(pid) - before, statusKilobytes(pid, "VmHWM"), idle);
    };
    for (const Request& request : hostileRequests()) measure(request.name, request.bytes, true);
    measure("frame_announcing_4MiB", oversizedFrame(), false);
    while (agent->readLine(100ms)) {
    }
    return true;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("main ms: CPU time of the program's main thread (a start: beyond an ordinary start).\n"
                "peak MB: the peak of resident memory; above MB: beyond an ordinary start's peak, or beyond\n"
                "the idle agent's size for a request. Goal: under 100 ms and 64 MB above the idle size.\n");
    const bool ok = settingsFiles(true) && settingsFiles(false) && messagePort();
    return ok ? 0 : 1;
}
