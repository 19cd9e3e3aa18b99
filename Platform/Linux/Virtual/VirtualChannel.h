#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <variant>

#include "Foundation/Value.h"
#include "Platform/Bluetooth.h"
#include "Platform/Linux/Virtual/VirtualBluetooth.h"
#include "Platform/Linux/Virtual/VirtualRemote.h"

namespace morvala::lnx {

// One L2CAP channel: a socket on the air. Only the I/O thread closes the socket; everyone else
// shuts it down, which the I/O thread then sees.
class VirtualChannel final : public bt::L2CAPChannel, public std::enable_shared_from_this<VirtualChannel> {
public:
    VirtualChannel(std::shared_ptr<VirtualBluetooth::Air> air, std::shared_ptr<VirtualRemote> remote, int fd, std::uint16_t psm,
                   bool incoming)
        : air_(std::move(air)), remote_(std::move(remote)), fd_(fd), psm_(psm), incoming_(incoming) {}

    std::uint16_t PSM() const override { return psm_; }
    bool isIncoming() const override { return incoming_; }
    std::shared_ptr<bt::RemoteDevice> device() const override { return remote_; }
    void setDelegate(bt::ChannelDelegate* delegate) override;
    bt::Status closeChannel() override;
    bt::Status writeSync(const void* data, std::uint16_t length) override;
    bt::Status writeAsync(const void* data, std::uint16_t length, void* refcon) override;

    const std::shared_ptr<VirtualRemote>& remote() const { return remote_; }
    int fd() const { return fd_.load(); }
    bool wantsToWrite() {
        std::lock_guard lock(ioMutex_);
        return !queue_.empty();
    }
    // I/O thread.
    void received(Data bytes) { post(std::move(bytes)); }
    void flushQueue();
    void closedOnAir();

private:
    struct Closed {};
    using Event = std::variant<Data, Closed>;
    void post(Event event);
    void drain();

    std::shared_ptr<VirtualBluetooth::Air> air_;
    const std::shared_ptr<VirtualRemote> remote_;
    std::atomic<int> fd_;
    const std::uint16_t psm_;
    const bool incoming_;
    std::atomic<bool> closing_{false};

    std::mutex ioMutex_;  // the socket while it is written or closed, and the queue
    std::deque<Data> queue_;
    std::size_t queuedBytes_ = 0;

    // Main queue only.
    bt::ChannelDelegate* delegate_ = nullptr;
    bool openCompletePending_ = true;
    bool closeReported_ = false;
    bool draining_ = false;
    std::deque<Event> inbox_;
};

}  // namespace morvala::lnx
