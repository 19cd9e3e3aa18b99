// morvala-bluetooth-setup status|enable|disable: makes, undoes and reports the two system changes
// that let Bluetooth hosts connect to Morvala's keyboard by themselves. Run as root through
// pkexec (its own polkit action); it takes nothing else from its caller.
//
// MORVALA_SYSROOT=<folder> is for tests: the helper works on the files under that folder (owned
// by that folder's owner) and restarts nothing. It is honoured only when PKEXEC_UID is not set:
// pkexec sets PKEXEC_UID for every program it runs (and clears the rest of the environment), so a
// helper that pkexec made root always works on the real system.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Apps/BluetoothSetup/BluetoothSetup.h"

namespace {

using namespace morvala::setup;

constexpr int kRefused = 1;
constexpr int kUsage = 2;

// systemctl with an environment of our own, not the caller's; true when it exits with 0.
bool systemctl(const std::vector<const char*>& arguments) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        std::vector<const char*> argv = {"systemctl"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.push_back(nullptr);
        const char* const environment[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8", nullptr};
        for (const char* program : {"/usr/bin/systemctl", "/bin/systemctl"})
            ::execve(program, const_cast<char* const*>(argv.data()), const_cast<char* const*>(environment));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string restartBluetooth() {
    struct stat info{};
    if (::stat("/run/systemd/system", &info) != 0) return "systemd does not run here: bluetoothd takes the change when it next starts.";
    if (!systemctl({"daemon-reload"})) throw SetupError("The files are changed, but systemctl daemon-reload failed; run it and restart bluetooth.");
    if (!systemctl({"restart", "bluetooth.service"})) throw SetupError("The files are changed, but bluetooth.service did not restart; see journalctl -u bluetooth.");
    return "Restarted bluetooth.service.";
}

int usage() {
    std::fputs("Usage: morvala-bluetooth-setup status|enable|disable\n"
               "Lets Bluetooth hosts connect to Morvala's keyboard by themselves (enable) or undoes it (disable).\n",
               stderr);
    return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return usage();
    const std::string verb = argv[1];
    if (verb != "status" && verb != "enable" && verb != "disable") return usage();

    const char* sysroot = std::getenv("PKEXEC_UID") ? nullptr : std::getenv("MORVALA_SYSROOT");
    if (sysroot && sysroot[0] != '/') {
        std::fputs("MORVALA_SYSROOT must be an absolute path.\n", stderr);
        return kUsage;
    }
    if (verb != "status" && !sysroot && ::geteuid() != 0) {
        std::fprintf(stderr, "morvala-bluetooth-setup %s changes system files: run it as root, as pkexec does.\n", verb.c_str());
        return kRefused;
    }
    try {
        const RootFiles files(sysroot ? sysroot : "/");
        BluetoothSetup::Restart restart = restartBluetooth;
        if (sysroot) restart = [] { return std::string("bluetooth.service was not restarted (MORVALA_SYSROOT is set)."); };
        const BluetoothSetup setup({files, restart});
        const std::vector<std::string> lines = verb == "status" ? setup.status() : verb == "enable" ? setup.enable() : setup.disable();
        for (const std::string& line : lines) std::printf("%s\n", line.c_str());
        return EXIT_SUCCESS;
    } catch (const SetupError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return kRefused;
    }
}
