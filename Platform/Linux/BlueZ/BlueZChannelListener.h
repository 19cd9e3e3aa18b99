#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <bluetooth/bluetooth.h>

#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"

namespace morvala::lnx {

// The registration for channels that remote hosts open on one PSM: a listening socket on the
// local adapter's address and a thread that accepts. Each new channel reaches the callback on
// the main queue until unregister().
class BlueZChannelListener final : public bt::UserNotification, public std::enable_shared_from_this<BlueZChannelListener> {
public:
    using DeviceLookup = std::function<std::shared_ptr<bt::RemoteDevice>(const bdaddr_t& address)>;

    // nullptr with errno set when the PSM cannot be bound or listened on.
    static std::shared_ptr<BlueZChannelListener> listen(Dispatch& dispatch, const bdaddr_t& local, std::uint16_t psm,
                                                        bt::Bluetooth::ChannelOpenCallback callback, DeviceLookup lookup);
    ~BlueZChannelListener() override;

    void unregister() override;

private:
    BlueZChannelListener(Dispatch& dispatch, int fd, std::uint16_t psm, bt::Bluetooth::ChannelOpenCallback callback,
                         DeviceLookup lookup);
    void accept();

    Dispatch& dispatch_;
    const int fd_;
    const std::uint16_t psm_;
    bt::Bluetooth::ChannelOpenCallback callback_;
    DeviceLookup lookup_;
    std::atomic<bool> active_{true};
};

}  // namespace morvala::lnx
