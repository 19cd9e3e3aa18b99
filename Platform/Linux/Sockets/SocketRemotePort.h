#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Linux/Sockets/SocketFrames.h"
#include "Platform/MessagePorts.h"

namespace morvala::lnx {

// A connection to a served port. The server must run as this user: a port served by anyone else
// is treated as not served, so no other user can pose as the agent. Once the connection breaks
// the port is invalid for good, as a remote port to a program that ended is.
class SocketRemotePort final : public RemoteMessagePort {
public:
    // nullptr when no process of this user serves the name, or when the server's queue of new
    // connections is full.
    static std::shared_ptr<SocketRemotePort> connect(const std::string& name);
    ~SocketRemotePort() override;

    SocketRemotePort(const SocketRemotePort&) = delete;
    SocketRemotePort& operator=(const SocketRemotePort&) = delete;

    Reply sendRequest(std::int32_t messageId, const Data& data, double sendTimeout, double receiveTimeout) override;

private:
    explicit SocketRemotePort(int fd) : fd_(fd) {}
    std::int32_t send(const Data& frame, double timeout);
    Reply receive(std::uint32_t serial, double timeout);
    void invalidate();

    std::mutex mutex_;  // one request at a time on the connection
    int fd_;
    bool valid_ = true;
    std::uint32_t serial_ = 0;
    frames::Reader in_;  // bytes read past the last whole frame
};

}  // namespace morvala::lnx
