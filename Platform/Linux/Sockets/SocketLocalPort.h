#pragma once

#include <memory>
#include <string>
#include <thread>

#include "Platform/Dispatch.h"
#include "Platform/MessagePorts.h"

namespace morvala::lnx {

// A served port: a listening abstract socket and one I/O thread that accepts this user's
// processes only, reads whole frames, runs the callout for each on the main queue and writes
// the replies back. Each connection has one request at a time with the main queue and holds at
// most one frame; what all connections hold together is bounded, and the connection that holds
// most makes room. A frame must arrive whole within two seconds of its first byte. A sender that
// quits leaves its whole requests to be carried out. A connection that breaks the framing is
// dropped; the port keeps serving.
class SocketLocalPort final : public LocalMessagePort {
public:
    // nullptr when the name is taken (or cannot be bound).
    static std::shared_ptr<SocketLocalPort> create(Dispatch& dispatch, const std::string& name, MessagePorts::Callout callout);
    ~SocketLocalPort() override;

    SocketLocalPort(const SocketLocalPort&) = delete;
    SocketLocalPort& operator=(const SocketLocalPort&) = delete;

private:
    struct Shared;
    class Connections;
    SocketLocalPort(Dispatch& dispatch, int listenFd, std::shared_ptr<Shared> shared);
    void serve();

    Dispatch& dispatch_;
    int listenFd_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace morvala::lnx
