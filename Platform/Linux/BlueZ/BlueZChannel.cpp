#include "Platform/Linux/BlueZ/BlueZChannel.h"

#include <cerrno>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "Platform/Linux/BlueZ/BlueZStatus.h"
#include "Platform/Linux/Sockets/SeqpacketReceive.h"

namespace morvala::lnx {

namespace {
// Larger than any HID message this keyboard takes (the default L2CAP MTU is 672).
constexpr std::size_t kReadBuffer = 4096;
}  // namespace

std::shared_ptr<BlueZChannel> BlueZChannel::start(Dispatch& dispatch, int fd, std::uint16_t psm, bool incoming,
                                                  std::shared_ptr<bt::RemoteDevice> device) {
    std::shared_ptr<BlueZChannel> channel(new BlueZChannel(dispatch, fd, psm, incoming, std::move(device)));
    std::thread([channel] { channel->read(); }).detach();
    return channel;
}

BlueZChannel::BlueZChannel(Dispatch& dispatch, int fd, std::uint16_t psm, bool incoming, std::shared_ptr<bt::RemoteDevice> device)
    : dispatch_(dispatch), fd_(fd), psm_(psm), incoming_(incoming), device_(std::move(device)) {}

// The socket closes only here, when no thread can still write to it.
BlueZChannel::~BlueZChannel() { close(fd_); }

void BlueZChannel::read() {
    std::vector<std::uint8_t> buffer(kReadBuffer);
    std::size_t got = 0;
    while (receivePacket(fd_, buffer.data(), buffer.size(), got, 0) == Received::kPacket) {
        Data bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
        auto self = shared_from_this();
        dispatch_.mainQueue().async([self, bytes = std::move(bytes)]() mutable { self->received(std::move(bytes)); });
    }
    auto self = shared_from_this();
    dispatch_.mainQueue().async([self] { self->ended(); });
}

void BlueZChannel::received(Data bytes) {
    if (closeReported_) return;
    if (!delegate_ || openCompletePending_) {
        pending_.push_back(std::move(bytes));
        return;
    }
    delegate_->l2capChannelData(*this, bytes.data(), bytes.size());
}

void BlueZChannel::ended() {
    ended_ = true;
    if (!delegate_ || openCompletePending_ || closeReported_) return;
    closeReported_ = true;
    delegate_->l2capChannelClosed(*this);
}

void BlueZChannel::setDelegate(bt::ChannelDelegate* delegate) {
    delegate_ = delegate;
    if (!delegate) return;
    auto self = shared_from_this();
    dispatch_.mainQueue().async([self] { self->deliverPending(); });
}

// Runs after setDelegate returns, as the open completion of the host framework does.
void BlueZChannel::deliverPending() {
    if (!delegate_) return;
    if (openCompletePending_) {
        openCompletePending_ = false;
        delegate_->l2capChannelOpenComplete(*this, bt::kSuccess);
    }
    while (!pending_.empty() && delegate_ && !closeReported_) {
        Data bytes = std::move(pending_.front());
        pending_.erase(pending_.begin());
        delegate_->l2capChannelData(*this, bytes.data(), bytes.size());
    }
    if (ended_ && delegate_ && !closeReported_) {
        closeReported_ = true;
        delegate_->l2capChannelClosed(*this);
    }
}

bt::Status BlueZChannel::closeChannel() {
    // Ends the reader's recv; its end of channel reports the close.
    if (!shutDown_.exchange(true)) shutdown(fd_, SHUT_RDWR);
    return bt::kSuccess;
}

bt::Status BlueZChannel::write(const void* data, std::uint16_t length) {
    if (shutDown_) return kIOReturnNotOpen;
    for (;;) {
        const ssize_t sent = send(fd_, data, length, MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(length)) return bt::kSuccess;
        if (sent < 0 && errno == EINTR) continue;
        return sent < 0 && (errno == ENOTCONN || errno == EPIPE || errno == ECONNRESET) ? kIOReturnNotOpen : kIOReturnError;
    }
}

// SEQPACKET sends queue whole packets in the socket's buffer in call order, which is all that
// the asynchronous write promises; the synchronous one blocks the same way.
bt::Status BlueZChannel::writeSync(const void* data, std::uint16_t length) { return write(data, length); }

bt::Status BlueZChannel::writeAsync(const void* data, std::uint16_t length, void*) { return write(data, length); }

}  // namespace morvala::lnx
