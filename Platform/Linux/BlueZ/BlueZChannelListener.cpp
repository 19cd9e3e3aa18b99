/*
 * Binds and listens on one PSM, then hands each accepted socket to the callback as a channel. A
 * detached thread blocks in accept and posts every connection to the main queue, where the device
 * lookup, the start of the channel and the callback run. That thread holds a reference to the
 * listener, so dropping the returned pointer does not stop it; unregister() has to end the loop.
 */
#include "Platform/Linux/BlueZ/BlueZChannelListener.h"

#include <cerrno>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include <bluetooth/l2cap.h>

#include "Platform/Linux/BlueZ/BlueZChannel.h"
#include "Platform/Linux/BlueZ/BlueZSockets.h"

namespace morvala::lnx {

namespace {
constexpr int kBacklog = 4;
}  // namespace

std::shared_ptr<BlueZChannelListener> BlueZChannelListener::listen(Dispatch& dispatch, const bdaddr_t& local, std::uint16_t psm,
                                                                   bt::Bluetooth::ChannelOpenCallback callback, DeviceLookup lookup) {
    const int fd = boundL2CAPSocket(local, psm);
    if (fd < 0) return nullptr;
    if (::listen(fd, kBacklog) < 0) {
        // close may overwrite errno, which tells the caller why it got nullptr.
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    std::shared_ptr<BlueZChannelListener> listener(new BlueZChannelListener(dispatch, fd, psm, std::move(callback), std::move(lookup)));
    std::thread([listener] { listener->accept(); }).detach();
    return listener;
}

BlueZChannelListener::BlueZChannelListener(Dispatch& dispatch, int fd, std::uint16_t psm, bt::Bluetooth::ChannelOpenCallback callback,
                                           DeviceLookup lookup)
    : dispatch_(dispatch), fd_(fd), psm_(psm), callback_(std::move(callback)), lookup_(std::move(lookup)) {}

BlueZChannelListener::~BlueZChannelListener() { close(fd_); }

void BlueZChannelListener::unregister() {
    // Only the first call shuts the socket down. The descriptor stays open until the destructor,
    // so the accepting thread cannot meet a reused number.
    if (active_.exchange(false)) shutdown(fd_, SHUT_RDWR);
}

void BlueZChannelListener::accept() {
    while (active_) {
        sockaddr_l2 remote{};
        socklen_t length = sizeof remote;
        const int fd = accept4(fd_, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        const bdaddr_t address = remote.l2_bdaddr;
        auto self = shared_from_this();
        dispatch_.mainQueue().async([self, fd, address] {
            // The channel takes over the socket before the check, so a connection accepted just
            // before unregister() still gets closed.
            auto channel = BlueZChannel::start(self->dispatch_, fd, self->psm_, true, self->lookup_(address));
            if (!self->active_) {
                channel->closeChannel();
                return;
            }
            self->callback_(*self, channel);
        });
    }
}

}  // namespace morvala::lnx
