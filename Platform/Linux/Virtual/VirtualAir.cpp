/*
 * Turns a device address and an endpoint into an abstract Unix socket and exchanges whole
 * property-list messages over it. The listening and connecting sides build the name in the same
 * way from address, endpoint and effective user id, so they meet only when all three agree. A
 * received hello becomes an Identity with a normalised address.
 */
#include "Platform/Linux/Virtual/VirtualAir.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Foundation/PropertyList.h"
#include "Platform/BluetoothAddress.h"
#include "Platform/Linux/Sockets/SocketFrames.h"

namespace morvala::lnx::air {

namespace {

bool addressOf(const std::string& address, const std::string& endpoint, sockaddr_un& out, socklen_t& length) {
    return frames::abstractAddress("morvala-air/" + address + "/" + endpoint, geteuid(), out, length);
}

}  // namespace

std::string linkEndpoint() { return "link"; }

// Pads to four hex digits, so PSM 0x11 gives "psm-0x0011"; both ends must produce this exact text
// to meet.
std::string psmEndpoint(std::uint16_t psm) {
    char text[16];
    std::snprintf(text, sizeof text, "psm-0x%04x", psm);
    return text;
}

int listenOn(const std::string& address, const std::string& endpoint) {
    sockaddr_un name{};
    socklen_t length = 0;
    if (!addressOf(address, endpoint, name, length)) return -1;
    // Non-blocking, so that an accept cannot stall the polling thread when the caller has gone
    // again since poll reported it.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&name), length) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int connectTo(const std::string& address, const std::string& endpoint) {
    sockaddr_un name{};
    socklen_t length = 0;
    if (!addressOf(address, endpoint, name, length)) return -1;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The user check comes second because the peer's credentials exist only once the socket is
    // connected.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&name), length) != 0 || !peerIsOwnUser(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool peerIsOwnUser(int fd) {
    const auto uid = frames::peerUid(fd);
    // A peer whose user id cannot be read counts as a stranger.
    return uid && *uid == geteuid();
}

bool sendMessage(int fd, const Value& message) {
    const auto encoded = PropertyList::encodeXML(message);
    if (!encoded.ok() || encoded.bytes.size() > kMaxPacket) return false;
    // A packet socket takes a message whole or not at all, so any other count is a failure.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process.
    return send(fd, encoded.bytes.data(), encoded.bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(encoded.bytes.size());
}

Value receiveMessage(int fd, int timeoutMilliseconds) {
    pollfd wait{fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&wait, 1, timeoutMilliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return {};
    // sendMessage refuses more than kMaxPacket bytes, so a message it sent is never cut off by
    // this buffer.
    Data bytes(kMaxPacket);
    const ssize_t got = recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (got <= 0) return {};
    bytes.resize(static_cast<std::size_t>(got));
    Decoded decoded = PropertyList::decode(bytes);
    if (!decoded.ok() || !decoded.value.isDictionary()) return {};
    return decoded.value;
}

Value helloOf(const Identity& identity) {
    return Value(Dictionary{{"address", Value(identity.address)},
                            {"name", Value(identity.name)},
                            {"class", Value(static_cast<long long>(identity.classOfDevice))}});
}

std::optional<Identity> identityFromHello(const Value& hello) {
    const auto address = bt::parseAddress(hello["address"].stringValue());
    if (!address) return std::nullopt;
    // Formatting the parsed address again gives one spelling per device, which the map of remotes
    // needs for its keys. The mask keeps the 24 bits of a class of device: 0x1002540 becomes
    // 0x002540.
    return Identity{bt::formatAddress(*address), hello["name"].stringValue(),
                    static_cast<std::uint32_t>(hello["class"].integerValue() & 0xFFFFFF)};
}

}  // namespace morvala::lnx::air
