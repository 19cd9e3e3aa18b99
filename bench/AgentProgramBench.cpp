// The agent as a user runs it: time from start to its icon in the tray, its CPU use while idle,
// and its resident memory. A harness, not a microbenchmark: it starts the real program on a
// display, a session bus and a tray of its own.
//
//   agent_program_bench [idle-seconds] [starts]     defaults: 10 s of idle, 5 starts
//
// Goals: under 300 ms to the tray, no CPU between its timers, under 40 MB resident.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/Apps/AgentDesktop.h"

namespace {

using namespace morvala;
using Clock = std::chrono::steady_clock;

const std::string kConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "<key>UseMetricoreAsked</key><true/>\n</dict>\n</plist>\n";

// User and system CPU time of the process, all threads, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

// A line of /proc/<pid>/status, in kB.
long statusKilobytes(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

// How often each thread of the process went to sleep and was woken, by thread name.
std::map<std::string, long> wakeups(pid_t pid) {
    std::map<std::string, long> byThread;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream nameFile(task.path() / "comm");
        std::string name;
        std::getline(nameFile, name);
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) byThread[name + " " + task.path().filename().string()] += std::stol(line.substr(24));
        }
    }
    return byThread;
}

// The wake-ups between two readings, the busiest thread first.
std::string wakeupsBetween(const std::map<std::string, long>& before, const std::map<std::string, long>& after, long& total) {
    std::vector<std::pair<long, std::string>> woken;
    total = 0;
    for (const auto& [thread, count] : after) {
        const auto it = before.find(thread);
        const long delta = count - (it == before.end() ? 0 : it->second);
        total += delta;
        if (delta > 0) woken.emplace_back(delta, thread);
    }
    std::sort(woken.rbegin(), woken.rend());
    std::string text;
    for (const auto& [count, thread] : woken) text += (text.empty() ? "" : ", ") + thread + ": " + std::to_string(count);
    return text.empty() ? "none" : text;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int starts = argc > 2 ? std::atoi(argv[2]) : 5;
    if (idleSeconds <= 0 || starts <= 0) {
        std::fprintf(stderr, "usage: %s [idle-seconds > 0] [starts > 0]\n", argv[0]);
        return 2;
    }

    std::vector<double> toLaunched, toTray;
    for (int run = 0; run < starts; ++run) {
        test::AgentDesktop desktop;
        desktop.writeConfig(kConfig);
        const auto start = Clock::now();
        auto agent = desktop.startAgent();
        if (!desktop.waitForTrayIcon(std::chrono::seconds(10))) {
            std::fprintf(stderr, "the agent's icon did not appear in the tray\n");
            return 1;
        }
        toTray.push_back(milliseconds(Clock::now() - start));
        if (!test::AgentDesktop::linesUntil(*agent, "Morvala agent launched.")) {
            std::fprintf(stderr, "the agent did not finish its start-up\n");
            return 1;
        }
        toLaunched.push_back(milliseconds(Clock::now() - start));
        if (run + 1 < starts) continue;

        // Idle: start-up's own work is over after a second.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const pid_t pid = agent->pid();
        const long ticks = cpuTicks(pid);
        const auto woken = wakeups(pid);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const long idleTicks = cpuTicks(pid) - ticks;
        long idleWakeups = 0;
        const std::string byThread = wakeupsBetween(woken, wakeups(pid), idleWakeups);
        const double cpu = 100.0 * static_cast<double>(idleTicks) / (static_cast<double>(sysconf(_SC_CLK_TCK)) * idleSeconds);

        std::sort(toTray.begin(), toTray.end());
        std::sort(toLaunched.begin(), toLaunched.end());
        std::printf("start to tray icon on screen: median %.0f ms, best %.0f ms, worst %.0f ms (%d starts)\n",
                    toTray[toTray.size() / 2], toTray.front(), toTray.back(), starts);
        std::printf("start to \"Morvala agent launched.\": median %.0f ms\n", toLaunched[toLaunched.size() / 2]);
        std::printf("idle over %d s: %.2f %% CPU (%ld clock ticks), %ld wake-ups of its threads (%s)\n", idleSeconds, cpu, idleTicks,
                    idleWakeups, byThread.c_str());
        std::printf("resident memory: %ld kB now, %ld kB at most\n", statusKilobytes(pid, "VmRSS"), statusKilobytes(pid, "VmHWM"));
        // What the agent logged after its start-up: an idle agent has nothing to say.
        int logged = 0;
        while (auto line = agent->readLine(std::chrono::milliseconds(100))) {
            if (++logged <= 5) std::printf("logged while idle: %s\n", line->c_str());
        }
        std::printf("log lines after start-up: %d\n", logged);
    }
    return 0;
}
