#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Foundation/Value.h"
#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"

namespace morvala::lnx {

// An L2CAP channel on a connected SEQPACKET socket. A reader thread of its own turns arriving
// packets and the end of the channel into main-queue callbacks; it keeps the channel alive until
// the channel ends, so a channel that its owners let go stays open for the remote side.
// The first delegate set receives l2capChannelOpenComplete, then any data that arrived before
// it, then the close if the channel ended meanwhile.
class BlueZChannel final : public bt::L2CAPChannel, public std::enable_shared_from_this<BlueZChannel> {
public:
    // Takes over the socket and starts reading.
    static std::shared_ptr<BlueZChannel> start(Dispatch& dispatch, int fd, std::uint16_t psm, bool incoming,
                                               std::shared_ptr<bt::RemoteDevice> device);
    ~BlueZChannel() override;

    std::uint16_t PSM() const override { return psm_; }
    bool isIncoming() const override { return incoming_; }
    std::shared_ptr<bt::RemoteDevice> device() const override { return device_; }
    void setDelegate(bt::ChannelDelegate* delegate) override;
    bt::Status closeChannel() override;
    bt::Status writeSync(const void* data, std::uint16_t length) override;
    bt::Status writeAsync(const void* data, std::uint16_t length, void* refcon) override;

private:
    BlueZChannel(Dispatch& dispatch, int fd, std::uint16_t psm, bool incoming, std::shared_ptr<bt::RemoteDevice> device);
    void read();
    void received(Data bytes);
    void ended();
    void deliverPending();
    bt::Status write(const void* data, std::uint16_t length);

    Dispatch& dispatch_;
    const int fd_;
    const std::uint16_t psm_;
    const bool incoming_;
    const std::shared_ptr<bt::RemoteDevice> device_;
    std::atomic<bool> shutDown_{false};
    // Main queue only.
    bt::ChannelDelegate* delegate_ = nullptr;
    bool openCompletePending_ = true;
    bool ended_ = false;
    bool closeReported_ = false;
    std::vector<Data> pending_;
};

}  // namespace morvala::lnx
