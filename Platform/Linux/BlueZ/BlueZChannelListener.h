#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <cstdint>
#include <map>
#include <mutex>

#include <bluetooth/bluetooth.h>

#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"

namespace morvala::lnx {

// The registration for channels that remote hosts open on one PSM: a listening socket on the
// local adapter's address and a thread that accepts. Each new channel reaches the callback on
// the main queue until unregister(). Until the main queue gets to it, the thread watches the
// channel and closes it as soon as its host drops it: a burst of hosts that come and go costs
// a busy main queue neither sockets nor decisions.
class BlueZChannelListener final : public bt::UserNotification, public std::enable_shared_from_this<BlueZChannelListener> {
public:
    using DeviceLookup = std::function<std::shared_ptr<bt::RemoteDevice>(const bdaddr_t& address)>;

    // nullptr with errno set when the PSM cannot be bound or listened on.
    static std::shared_ptr<BlueZChannelListener> listen(Dispatch& dispatch, const bdaddr_t& local, std::uint16_t psm,
                                                        bt::Bluetooth::ChannelOpenCallback callback, DeviceLookup lookup);
    // The same on a socket that listens already; it is the listener's to close.
    static std::shared_ptr<BlueZChannelListener> adopt(Dispatch& dispatch, int listeningFd, std::uint16_t psm,
                                                       bt::Bluetooth::ChannelOpenCallback callback, DeviceLookup lookup);
    ~BlueZChannelListener() override;

    void unregister() override;

private:
    BlueZChannelListener(Dispatch& dispatch, int fd, std::uint16_t psm, bt::Bluetooth::ChannelOpenCallback callback,
                         DeviceLookup lookup);
    void accept();
    bool acceptOne();
    void dropIfWaiting(std::uint64_t ticket);
    // Main queue: the socket, or -1 when its host dropped it while it waited.
    int take(std::uint64_t ticket);

    Dispatch& dispatch_;
    const int fd_;
    const std::uint16_t psm_;
    bt::Bluetooth::ChannelOpenCallback callback_;
    DeviceLookup lookup_;
    std::atomic<bool> active_{true};
    std::mutex mutex_;
    // Accepted, not yet taken by the main queue: by a ticket of its own, since a socket's number
    // is reused once it closes.
    std::map<std::uint64_t, int> waiting_;
    std::uint64_t nextTicket_ = 0;  // the accepting thread only
};

}  // namespace morvala::lnx
