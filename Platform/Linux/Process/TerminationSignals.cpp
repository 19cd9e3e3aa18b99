#include "Platform/Linux/Process/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace morvala::lnx {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
std::atomic<int> wakeFd{-1};

// Async-signal-safe: one byte to the waiting thread, nothing else.
void signalled(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    const int fd = wakeFd.load();
    if (fd >= 0) [[maybe_unused]] ssize_t ignored = ::write(fd, &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(Dispatch& dispatch, std::function<void()> terminate) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("cannot make the signal pipe");
    wakeFd = wake_[1];
    struct sigaction action = {};
    action.sa_handler = signalled;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep the program's own reads unaware; the next signal of the kind is fatal.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int number : kSignals) ::sigaction(number, &action, nullptr);

    waiter_ = std::thread([read = wake_[0], &dispatch, terminate = std::move(terminate)] {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t n = ::read(read, &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // closed: this object is going away
            dispatch.mainQueue().async(terminate);
        }
    });
}

TerminationSignals::~TerminationSignals() {
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    for (int number : kSignals) ::sigaction(number, &standard, nullptr);
    wakeFd = -1;
    ::close(wake_[1]);
    waiter_.join();
    ::close(wake_[0]);
}

}  // namespace morvala::lnx
