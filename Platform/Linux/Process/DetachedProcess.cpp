/*
 * Launches a program through two forks and learns of a failed exec over a close-on-exec pipe. A
 * successful exec closes the grandchild's write end, so the caller reads end of file; a failed one
 * sends its errno first. findInPath() can supply the full path that execv needs, since execv does
 * not search $PATH.
 */
#include "Platform/Linux/Process/DetachedProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace morvala::lnx {

bool startDetached(const std::string& executable, const std::vector<std::string>& arguments) {
    // Everything the children need is prepared here: after fork only async-signal-safe calls.
    std::vector<std::string> strings{executable};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers reach into strings, which must not grow or be changed from here on.
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    // The flag closes this descriptor at exec but does not pass to its dup2 copies, so standard
    // input and output stay open.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return false;
    int report[2];  // the grandchild's exec error; closed unread when exec succeeds
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(devNull);
        return false;
    }

    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        // A grandchild, so that the program is adopted by init and the caller never reaps it.
        if (::fork() == 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            const int error = errno;
            [[maybe_unused]] ssize_t ignored = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(devNull);
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return false;
    }
    int status = 0;
    // Reaps the intermediate child, which exits right after its own fork, so the wait is short and
    // leaves no zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The caller's write end is closed by now; were it open, this read would never see end of
    // file.
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

std::string findInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    // With "/usr/bin::bin:/opt" this tries /usr/bin, skips the empty and the relative entry, then
    // tries /opt.
    for (std::size_t start = 0; start <= folders.size();) {
        const auto colon = folders.find(':', start);
        const std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

}  // namespace morvala::lnx
