/*
 * Builds per-user abstract socket addresses, looks up who is at the other end of a connection, and
 * converts between a header with payload and one contiguous frame. The functions keep no state.
 */
#include "Platform/Linux/SocketFrames.h"

#include <cstddef>
#include <cstring>

namespace morvala::lnx::frames {

bool abstractAddress(const std::string& name, uid_t user, sockaddr_un& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (name.empty()) return false;
    const std::string full = name + "." + std::to_string(user);
    // The extra byte is the leading NUL, which marks the name as abstract.
    if (full.size() + 1 > sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + 1, full.data(), full.size());
    // The kernel compares abstract names by length, so the zero padding after the name must not be
    // counted.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
    return true;
}

std::optional<uid_t> peerUid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) return std::nullopt;
    return credentials.uid;
}

// The header is copied as given, so header.length must already equal payload.size().
Data encode(const Header& header, const Data& payload) {
    Data frame(kHeaderSize + payload.size());
    std::memcpy(frame.data(), &header, kHeaderSize);
    if (!payload.empty()) std::memcpy(frame.data() + kHeaderSize, payload.data(), payload.size());
    return frame;
}

Header decodeHeader(const std::uint8_t* bytes) {
    Header header;
    std::memcpy(&header, bytes, kHeaderSize);
    return header;
}

}  // namespace morvala::lnx::frames
