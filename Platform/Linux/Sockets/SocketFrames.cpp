/*
 * Frames messages for stream sockets and names the sockets they travel on. Outgoing data goes
 * through encode; incoming bytes collect in a Reader, whose next() cuts off one whole frame at a
 * time, while missing() tells a caller how much to read without running into the following frame.
 */
#include "Platform/Linux/Sockets/SocketFrames.h"

#include <cstddef>
#include <cstring>

namespace morvala::lnx::frames {

bool abstractAddress(const std::string& name, uid_t user, sockaddr_un& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (name.empty()) return false;
    const std::string full = name + "." + std::to_string(user);
    // For name "port" and user 1000 the text is "port.1000", 9 bytes, plus the leading NUL.
    if (full.size() + 1 > sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + 1, full.data(), full.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
    return true;
}

std::optional<uid_t> peerUid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) return std::nullopt;
    return credentials.uid;
}

Data encode(const Header& header, const Data& payload) {
    Data frame(kHeaderSize + payload.size());
    std::memcpy(frame.data(), &header, kHeaderSize);
    // An empty payload may have a null data(), which memcpy must not be given even for zero bytes.
    if (!payload.empty()) std::memcpy(frame.data() + kHeaderSize, payload.data(), payload.size());
    return frame;
}

Header decodeHeader(const std::uint8_t* bytes) {
    Header header;
    // Copying avoids reading through a misaligned pointer; `bytes` must hold at least kHeaderSize
    // bytes.
    std::memcpy(&header, bytes, kHeaderSize);
    return header;
}

std::size_t Reader::missing() const {
    // The length is unknown until the header is complete, so the header is asked for first: with 5
    // bytes buffered this gives 7. Once 50 bytes of a frame with length 100 are in, the result is
    // 112 - 50 = 62.
    if (buffer_.size() < kHeaderSize) return kHeaderSize - buffer_.size();
    const Header header = decodeHeader(buffer_.data());
    if (header.length > kMaxMessageSize) return 0;
    const std::size_t end = kHeaderSize + header.length;
    return buffer_.size() < end ? end - buffer_.size() : 0;
}

Reader::Status Reader::next(Header& header, Data& payload) {
    if (buffer_.size() < kHeaderSize) return Status::kNeedMore;
    header = decodeHeader(buffer_.data());
    // The buffer is left untouched, so further calls report kOversized again until clear().
    if (header.length > kMaxMessageSize) return Status::kOversized;
    const std::size_t end = kHeaderSize + header.length;
    if (buffer_.size() < end) return Status::kNeedMore;
    const auto last = buffer_.begin() + static_cast<std::ptrdiff_t>(end);
    payload.assign(buffer_.begin() + kHeaderSize, last);
    // Bytes of a following frame move to the front: with 40 buffered and a length of 20, 32 go and
    // 8 stay.
    buffer_.erase(buffer_.begin(), last);
    return Status::kFrame;
}

}  // namespace morvala::lnx::frames
