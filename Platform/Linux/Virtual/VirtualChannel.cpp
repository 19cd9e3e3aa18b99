/*
 * Carries one channel's packets between its socket and its delegate. Incoming data and the close
 * are posted to the main queue, where they collect in inbox_ until a delegate is set and drain
 * delivers them in order. Writes go directly to the socket or into queue_, which the I/O thread
 * empties through flushQueue; ioMutex_ guards this side. Closing takes two steps: closeChannel
 * shuts the socket down, and closedOnAir then releases it and posts the close.
 */
#include "Platform/Linux/Virtual/VirtualChannel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Linux/Virtual/VirtualAirTiming.h"
#include "Platform/Linux/Virtual/VirtualBluetoothAir.h"

namespace morvala::lnx {

namespace {
// What writeAsync keeps for a peer that does not read, before it refuses more.
constexpr std::size_t kMaxQueuedBytes = 1 << 20;
}  // namespace

using air::sendBlocking;

void VirtualChannel::setDelegate(bt::ChannelDelegate* delegate) {
    delegate_ = delegate;
    // Events may have gathered before there was a delegate; they are delivered in a later turn of
    // the main queue, not inside this call.
    if (delegate) air_->dispatch.mainQueue().async([self = shared_from_this()] { self->drain(); });
}

void VirtualChannel::post(Event event) {
    air_->dispatch.mainQueue().async([self = shared_from_this(), event = std::move(event)]() mutable {
        // A channel closed before its open completed reports only the close.
        if (std::holds_alternative<Closed>(event)) self->openCompletePending_ = false;
        // inbox_ is touched only on the main queue, which is why it needs no lock.
        self->inbox_.push_back(std::move(event));
        self->drain();
    });
}

void VirtualChannel::drain() {
    // A callback may lead back here; the inner call returns and the outer loop picks up whatever
    // was added. delegate_ is read anew each round, as a callback may clear it.
    if (draining_) return;
    draining_ = true;
    auto self = shared_from_this();  // a callback may let go of the channel
    while (delegate_) {
        if (openCompletePending_) {
            openCompletePending_ = false;
            delegate_->l2capChannelOpenComplete(*this, bt::kSuccess);
            continue;
        }
        if (inbox_.empty()) break;
        Event event = std::move(inbox_.front());
        inbox_.pop_front();
        if (const Data* bytes = std::get_if<Data>(&event)) {
            // Data still waiting after closeChannel is dropped, but the close is reported, and
            // only once.
            if (!closing_) delegate_->l2capChannelData(*this, bytes->data(), bytes->size());
        } else if (!closeReported_) {
            closeReported_ = true;
            delegate_->l2capChannelClosed(*this);
        }
    }
    draining_ = false;
}

bt::Status VirtualChannel::closeChannel() {
    if (closing_.exchange(true)) return bt::kSuccess;
    const int fd = fd_.load();
    // Shutdown keeps the descriptor valid while the I/O thread may still be polling it. That
    // thread then reads the end of the stream and calls closedOnAir.
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
    air_->wake();
    return bt::kSuccess;
}

void VirtualChannel::closedOnAir() {
    {
        std::lock_guard lock(ioMutex_);
        // The exchange makes a second call return early, so Closed is posted once. Under ioMutex_
        // no writer can still be using the number when it is closed and becomes free for reuse.
        const int fd = fd_.exchange(-1);
        if (fd < 0) return;
        close(fd);
        queue_.clear();
        queuedBytes_ = 0;
    }
    post(Closed{});
}

bt::Status VirtualChannel::writeSync(const void* data, std::uint16_t length) {
    std::lock_guard lock(ioMutex_);
    const int fd = fd_.load();
    if (fd < 0 || closing_) return air::kStatusNotOpen;
    // Packets left by writeAsync go first, or this one would overtake them. The lock is held while
    // waiting for room, so other writers wait as well.
    for (; !queue_.empty(); queue_.pop_front()) {
        if (!sendBlocking(fd, queue_.front().data(), queue_.front().size())) return air::kStatusNotOpen;
        queuedBytes_ -= queue_.front().size();
    }
    return sendBlocking(fd, static_cast<const std::uint8_t*>(data), length) ? bt::kSuccess : air::kStatusNotOpen;
}

bt::Status VirtualChannel::writeAsync(const void* data, std::uint16_t length, void*) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    {
        std::lock_guard lock(ioMutex_);
        const int fd = fd_.load();
        if (fd < 0 || closing_) return air::kStatusNotOpen;
        // A direct send is allowed only with an empty queue, to keep the order. A full socket,
        // EAGAIN, falls through to queueing.
        if (queue_.empty()) {
            const ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent == length) return bt::kSuccess;
            if (sent >= 0 || errno != EAGAIN) return air::kStatusNotOpen;
        }
        // The limit is 1048576 bytes: with 1000000 queued, a packet of 48576 still fits and one of
        // 48577 is refused.
        if (queuedBytes_ + length > kMaxQueuedBytes) return air::kStatusNoSpace;
        queue_.emplace_back(bytes, bytes + length);
        queuedBytes_ += length;
    }
    air_->wake();  // to wait for room
    return bt::kSuccess;
}

void VirtualChannel::flushQueue() {
    std::lock_guard lock(ioMutex_);
    const int fd = fd_.load();
    while (fd >= 0 && !queue_.empty()) {
        const Data& next = queue_.front();
        const ssize_t sent = send(fd, next.data(), next.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // Only a full socket keeps the packet for the next POLLOUT. After any other result it
        // leaves the queue, so a broken socket does not keep the thread polling for room.
        if (sent < 0 && errno == EAGAIN) return;
        queuedBytes_ -= next.size();
        queue_.pop_front();
    }
}

}  // namespace morvala::lnx
