#include "Platform/Linux/Sockets/SocketRemotePort.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "Foundation/Log.h"
#include "Platform/Linux/Sockets/SocketFrames.h"

namespace morvala::lnx {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Waits for the socket to be ready until the deadline; false when the deadline passed.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // Rounding up keeps a remainder such as 0.4 ms from becoming 0 and ending the wait early.
        // The time left is worked out anew on each pass, so interruptions do not extend the
        // deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return true;  // let the next call report the error
    }
}

// EINTR counts as well: the caller then goes through waitFor and tries again, still bound by its
// deadline. Call it right after the failed call, before errno can change.
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

}  // namespace

std::shared_ptr<SocketRemotePort> SocketRemotePort::connect(const std::string& name) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!frames::abstractAddress(name, geteuid(), address, length)) return nullptr;
    // Non-blocking, so that a listener that never accepts fails the connect (EAGAIN) instead of
    // holding the sender until it makes room.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        close(fd);
        return nullptr;
    }
    // Abstract names have no file permissions, so another user's process could have bound this
    // one; the peer is checked before anything is sent.
    const std::optional<uid_t> uid = frames::peerUid(fd);
    if (!uid || *uid != geteuid()) {
        Log::info("Refused message port '%s' served by user %ld", name, uid ? static_cast<long>(*uid) : -1L);
        close(fd);
        return nullptr;
    }
    return std::shared_ptr<SocketRemotePort>(new SocketRemotePort(fd));
}

SocketRemotePort::~SocketRemotePort() {
    if (fd_ >= 0) close(fd_);
}

// Final for this object: later requests return kMessagePortIsInvalid at once. Setting fd_ to -1
// keeps the destructor from closing a descriptor number that may have been reused by then.
void SocketRemotePort::invalidate() {
    valid_ = false;
    close(fd_);
    fd_ = -1;
    in_.clear();
}

RemoteMessagePort::Reply SocketRemotePort::sendRequest(std::int32_t messageId, const Data& data, double sendTimeout,
                                                       double receiveTimeout) {
    // Held for the whole round trip, so concurrent callers take turns and their frames and replies
    // cannot interleave. A caller may therefore wait here beyond its own timeouts.
    std::lock_guard lock(mutex_);
    if (!valid_) return {kMessagePortIsInvalid, std::nullopt};
    if (data.size() > frames::kMaxMessageSize) return {kMessagePortTransportError, std::nullopt};
    // The size check above keeps the narrowing to 32 bits lossless. The serial advances even if
    // sending fails, so a retry is never matched with an older reply.
    const frames::Header header{static_cast<std::uint32_t>(data.size()), ++serial_, messageId};
    const std::int32_t sent = send(frames::encode(header, data), sendTimeout);
    if (sent != kMessagePortSuccess) return {sent, std::nullopt};
    return receive(header.serial, receiveTimeout);
}

std::int32_t SocketRemotePort::send(const Data& frame, double timeout) {
    const auto deadline = deadlineAfter(timeout);
    std::size_t done = 0;
    while (done < frame.size()) {
        // The first attempt comes before any look at the deadline, so even a timeout of 0 sends
        // whatever the socket takes at once.
        const ssize_t n = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (!wouldBlock()) {
            invalidate();
            return kMessagePortIsInvalid;
        }
        if (!waitFor(fd_, POLLOUT, deadline)) {
            // Half a frame on the wire would garble every later request.
            if (done > 0) invalidate();
            // With nothing sent, the stream is still at a frame boundary and the port stays
            // usable.
            return kMessagePortSendTimeout;
        }
    }
    return kMessagePortSuccess;
}

// Reads until the reply with this serial is whole; replies to earlier requests that timed out
// are skipped. A partial frame stays buffered for the next call.
RemoteMessagePort::Reply SocketRemotePort::receive(std::uint32_t serial, double timeout) {
    const auto deadline = deadlineAfter(timeout);
    for (;;) {
        frames::Header header;
        Data payload;
        for (;;) {
            const frames::Reader::Status status = in_.next(header, payload);
            if (status == frames::Reader::Status::kNeedMore) break;
            if (status == frames::Reader::Status::kOversized) {
                invalidate();
                return {kMessagePortTransportError, std::nullopt};
            }
            if (header.serial != serial) continue;
            std::optional<Data> reply;
            if (!payload.empty()) reply = std::move(payload);
            return {kMessagePortSuccess, std::move(reply)};
        }
        // The reply is hardly ever there as soon as the request is sent: wait first, then read.
        if (!waitFor(fd_, POLLIN, deadline)) return {kMessagePortReceiveTimeout, std::nullopt};
        std::uint8_t chunk[16 * 1024];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            in_.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0 || !wouldBlock()) {
            invalidate();
            return {kMessagePortBecameInvalidError, std::nullopt};
        }
    }
}

}  // namespace morvala::lnx
