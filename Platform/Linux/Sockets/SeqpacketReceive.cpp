/*
 * Receives one packet and sorts the outcome into packet, end or nothing yet. An interrupted recv
 * is retried, and `length` is written only when a packet is reported.
 */
#include "Platform/Linux/Sockets/SeqpacketReceive.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace morvala::lnx {

Received receivePacket(int fd, std::uint8_t* buffer, std::size_t capacity, std::size_t& length, int flags) {
    for (;;) {
        const ssize_t got = recv(fd, buffer, capacity, flags);
        if (got > 0) {
            length = static_cast<std::size_t>(got);
            return Received::kPacket;
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Received::kNothingYet : Received::kEnd;
        }
        // A zero result is ambiguous, so the socket's state decides. The zero timeout makes this a
        // check without waiting; only POLLRDHUP has to be requested, as poll reports the other
        // three flags unasked.
        pollfd state{fd, POLLRDHUP, 0};
        if (poll(&state, 1, 0) < 0 && errno == EINTR) continue;
        if (state.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) return Received::kEnd;
        length = 0;
        return Received::kPacket;
    }
}

}  // namespace morvala::lnx
