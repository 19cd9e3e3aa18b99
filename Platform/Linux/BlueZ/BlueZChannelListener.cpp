#include "Platform/Linux/BlueZ/BlueZChannelListener.h"

#include <cerrno>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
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
                                                                   bt::Bluetooth::ChannelOpenCallback callback, DeviceLookup lookup,
                                                                   Screening screening) {
    const int fd = boundL2CAPSocket(local, psm);
    if (fd < 0) return nullptr;
    if (::listen(fd, kBacklog) < 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    return adopt(dispatch, fd, psm, std::move(callback), std::move(lookup), std::move(screening));
}

std::shared_ptr<BlueZChannelListener> BlueZChannelListener::adopt(Dispatch& dispatch, int listeningFd, std::uint16_t psm,
                                                                  bt::Bluetooth::ChannelOpenCallback callback, DeviceLookup lookup,
                                                                  Screening screening) {
    // Woken by poll, an accept must not block on a connection that its host dropped meanwhile.
    fcntl(listeningFd, F_SETFL, fcntl(listeningFd, F_GETFL) | O_NONBLOCK);
    std::shared_ptr<BlueZChannelListener> listener(new BlueZChannelListener(dispatch, listeningFd, psm, std::move(callback), std::move(lookup),
                                                                            std::move(screening)));
    std::thread([listener] { listener->accept(); }).detach();
    return listener;
}

BlueZChannelListener::BlueZChannelListener(Dispatch& dispatch, int fd, std::uint16_t psm, bt::Bluetooth::ChannelOpenCallback callback,
                                           DeviceLookup lookup, Screening screening)
    : dispatch_(dispatch),
      fd_(fd),
      psm_(psm),
      callback_(std::move(callback)),
      lookup_(std::move(lookup)),
      screening_(std::move(screening)) {}

BlueZChannelListener::~BlueZChannelListener() {
    for (const auto& [ticket, fd] : waiting_) close(fd);
    close(fd_);
}

void BlueZChannelListener::unregister() {
    // Only the first call shuts the socket down. The descriptor stays open until the destructor,
    // so the accepting thread cannot meet a reused number.
    if (active_.exchange(false)) shutdown(fd_, SHUT_RDWR);
}

void BlueZChannelListener::accept() {
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> tickets;
    while (active_) {
        fds.assign(1, pollfd{fd_, POLLIN, 0});
        tickets.assign(1, 0);
        {
            std::lock_guard lock(mutex_);
            for (const auto& [ticket, fd] : waiting_) {
                fds.push_back({fd, POLLRDHUP, 0});
                tickets.push_back(ticket);
            }
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) dropIfWaiting(tickets[i]);
        }
        if (fds[0].revents != 0 && !acceptOne()) return;
    }
}

// false once the listening socket is shut down or broken.
bool BlueZChannelListener::acceptOne() {
    sockaddr_l2 remote{};
    socklen_t length = sizeof remote;
    const int fd = accept4(fd_, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_CLOEXEC);
    if (fd < 0) return errno == EINTR || errno == ECONNABORTED || errno == EAGAIN;
    const bdaddr_t address = remote.l2_bdaddr;
    if (screening_.screen && screening_.screen->isSet() && screening_.screen->refuses(screening_.arrival(address, psm_))) {
        close(fd);
        return true;
    }
    const std::uint64_t ticket = ++nextTicket_;
    {
        std::lock_guard lock(mutex_);
        waiting_.emplace(ticket, fd);
    }
    dispatch_.mainQueue().async([self = shared_from_this(), ticket, address] {
        const int taken = self->take(ticket);
        if (taken < 0) return;
        if (!self->active_) {
            close(taken);
            return;
        }
        self->callback_(*self, BlueZChannel::start(self->dispatch_, taken, self->psm_, true, self->lookup_(address)));
    });
    return true;
}

void BlueZChannelListener::dropIfWaiting(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    if (const auto found = waiting_.find(ticket); found != waiting_.end()) {
        close(found->second);
        waiting_.erase(found);
    }
}

int BlueZChannelListener::take(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    const auto found = waiting_.find(ticket);
    if (found == waiting_.end()) return -1;
    const int fd = found->second;
    waiting_.erase(found);
    return fd;
}

}  // namespace morvala::lnx
