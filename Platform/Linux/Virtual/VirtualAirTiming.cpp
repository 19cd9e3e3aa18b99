/*
 * Supplies a millisecond clock that does not jump with the wall time, and a send that polls for
 * room whenever the socket is full.
 */
#include "Platform/Linux/Virtual/VirtualAirTiming.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace morvala::lnx::air {

std::uint64_t nowMilliseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

bool sendBlocking(int fd, const std::uint8_t* bytes, std::size_t length) {
    for (;;) {
        const ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == static_cast<ssize_t>(length)) return true;
        if (sent >= 0 || (errno != EAGAIN && errno != EINTR)) return false;
        pollfd wait{fd, POLLOUT, 0};
        // The 2000 ms bound each wait for room, not the whole call; a poll that is interrupted
        // just tries the send again.
        if (poll(&wait, 1, kAnswerMilliseconds) == 0) return false;
    }
}

}  // namespace morvala::lnx::air
