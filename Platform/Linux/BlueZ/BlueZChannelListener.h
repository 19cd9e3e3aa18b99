#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <bluetooth/bluetooth.h>

#include "Platform/Bluetooth.h"
#include "Platform/ChannelScreenSlot.h"
#include "Platform/Dispatch.h"

namespace morvala::lnx {

// The registration for channels that remote hosts open on one PSM: a listening socket on the
// local adapter's address and a thread that accepts. Each new channel reaches the callback on
// the main queue until unregister(), unless the screen refuses it as it arrives: then the
// thread closes it at once. Until the main queue gets to it, the thread watches the
// channel and closes it as soon as its host drops it: a burst of hosts that come and go costs
// a busy main queue neither sockets nor decisions.
class BlueZChannelListener final : public bt::UserNotification, public std::enable_shared_from_this<BlueZChannelListener> {
public:
    using DeviceLookup = std::function<std::shared_ptr<bt::RemoteDevice>(const bdaddr_t& address)>;
    // Runs on the accepting thread, for the screen.
    using ArrivalLookup = std::function<bt::ArrivingChannel(const bdaddr_t& address, std::uint16_t psm)>;
    struct Screening {
        std::shared_ptr<bt::ChannelScreenSlot> screen;  // nullptr lets every channel through
        ArrivalLookup arrival;
    };

    // nullptr with errno set when the PSM cannot be bound or listened on.
    static std::shared_ptr<BlueZChannelListener> listen(Dispatch& dispatch, const bdaddr_t& local, std::uint16_t psm,
                                                        bt::Bluetooth::ChannelOpenCallback callback, DeviceLookup lookup, Screening screening);
    // The same on a socket that listens already; it is the listener's to close.
    static std::shared_ptr<BlueZChannelListener> adopt(Dispatch& dispatch, int listeningFd, std::uint16_t psm,
                                                       bt::Bluetooth::ChannelOpenCallback callback, DeviceLookup lookup, Screening screening);
    ~BlueZChannelListener() override;

    void unregister() override;

private:
    BlueZChannelListener(Dispatch& dispatch, int fd, std::uint16_t psm, bt::Bluetooth::ChannelOpenCallback callback,
                         DeviceLookup lookup, Screening screening);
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
    Screening screening_;  // the accepting thread only
    std::atomic<bool> active_{true};
    std::mutex mutex_;
    // Accepted, not yet taken by the main queue: by a ticket of its own, since a socket's number
    // is reused once it closes.
    std::map<std::uint64_t, int> waiting_;
    std::uint64_t nextTicket_ = 0;  // the accepting thread only
};

}  // namespace morvala::lnx
