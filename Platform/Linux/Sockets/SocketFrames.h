#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/Value.h"

// The wire form of message ports: stream sockets in the abstract namespace, one frame per request
// or reply. A frame is a header and `length` bytes; a reply carries its request's serial, so that
// a sender skips a late reply to a request it gave up on. Both ends share one machine, so the
// header is in host byte order.
namespace morvala::lnx::frames {

struct Header {
    std::uint32_t length = 0;
    std::uint32_t serial = 0;
    std::int32_t messageId = 0;
};
constexpr std::size_t kHeaderSize = sizeof(Header);
static_assert(kHeaderSize == 12);

// Requests are small dictionaries; anything larger is refused, so no peer makes us buffer much.
constexpr std::uint32_t kMaxMessageSize = 64 * 1024;

// The address of the abstract socket for port `name` of `user` (a leading NUL, no terminator);
// false when the name does not fit. The abstract namespace is the whole machine's, so the user id
// is part of the name: each user's agent serves its own port, as each session has its own ports.
bool abstractAddress(const std::string& name, uid_t user, sockaddr_un& address, socklen_t& length);

// The user id of the process at the other end of a connected Unix socket (SO_PEERCRED).
std::optional<uid_t> peerUid(int fd);

// The header followed by the payload.
Data encode(const Header& header, const Data& payload);
Header decodeHeader(const std::uint8_t* bytes);

// Splits a byte stream into frames as the bytes arrive.
class Reader {
public:
    enum class Status { kNeedMore, kFrame, kOversized };

    void append(const std::uint8_t* bytes, std::size_t length) { buffer_.insert(buffer_.end(), bytes, bytes + length); }
    // The next whole frame, taken out of the buffer. kOversized: the stream announced a frame
    // over kMaxMessageSize and cannot be followed any further; its header is filled in.
    Status next(Header& header, Data& payload);
    std::size_t buffered() const { return buffer_.size(); }
    // The bytes that the frame being read still lacks: 0 once it is whole or over the limit.
    std::size_t missing() const;
    void clear() { buffer_.clear(); }

private:
    Data buffer_;
};

}  // namespace morvala::lnx::frames
