#pragma once

#include "Platform/Dispatch.h"
#include "Platform/MessagePorts.h"

namespace morvala::lnx {

// Message ports as abstract-namespace Unix sockets named after the port, peers checked by user id.
class SocketMessagePorts final : public MessagePorts {
public:
    explicit SocketMessagePorts(Dispatch& dispatch) : dispatch_(dispatch) {}

    std::shared_ptr<LocalMessagePort> createLocal(const std::string& name, Callout callout) override;
    std::shared_ptr<RemoteMessagePort> createRemote(const std::string& name) override;

private:
    Dispatch& dispatch_;
};

}  // namespace morvala::lnx
