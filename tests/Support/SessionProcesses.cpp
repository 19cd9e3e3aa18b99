/*
 * Finds and ends one test session's programs by scanning /proc. A process counts when its exe link
 * is the wanted program and its environment holds the session's bus address. The ending code
 * repeats the whole scan for each check, so a process started in the meantime is found too.
 */
#include "tests/Support/SessionProcesses.h"

#include <signal.h>

#include <filesystem>
#include <fstream>

#include "tests/Support/Wait.h"

namespace morvala::test {

namespace fs = std::filesystem;

std::vector<pid_t> sessionProcessesOf(const std::string& executable, const std::string& busAddress) {
    std::error_code missing;
    const fs::path wanted = fs::canonical(executable, missing);
    if (missing) return {};
    const std::string session = "DBUS_SESSION_BUS_ADDRESS=" + busAddress;
    std::vector<pid_t> found;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Only all-digit entries are processes; this also keeps std::stoi below from throwing.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code gone;
        // A process that ended during the scan gives an empty path, which never equals the
        // canonical one.
        if (fs::read_symlink(it->path() / "exe", gone) != wanted) continue;
        std::ifstream environ(it->path() / "environ");
        bool ours = false;
        // Entries end in null bytes and are compared whole, so an address that merely begins like
        // ours does not match.
        for (std::string variable; std::getline(environ, variable, '\0');) ours = ours || variable == session;
        if (ours) found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

std::vector<std::string> endSessionProcesses(const std::vector<std::string>& executables, const std::string& busAddress,
                                             std::chrono::milliseconds grace) {
    const auto running = [&] {
        std::vector<pid_t> all;
        for (const auto& executable : executables) {
            const auto some = sessionProcessesOf(executable, busAddress);
            all.insert(all.end(), some.begin(), some.end());
        }
        return all;
    };
    for (pid_t pid : running()) ::kill(pid, SIGTERM);
    std::vector<std::string> killed;
    if (eventually([&] { return running().empty(); }, grace)) return killed;
    for (pid_t pid : running()) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        killed.push_back(line.substr(0, 80));
        ::kill(pid, SIGKILL);
    }
    // SIGKILL takes effect after kill() returns, so the processes may linger briefly.
    eventually([&] { return running().empty(); }, std::chrono::seconds(5));
    return killed;
}

}  // namespace morvala::test
