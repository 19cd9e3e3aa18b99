/*
 * Forwards port creation to the socket classes, passing a null result on to the caller. Only the
 * local port needs the dispatcher, because its callout runs on the main queue.
 */
#include "Platform/Linux/Sockets/SocketMessagePorts.h"

#include "Platform/Linux/Sockets/SocketLocalPort.h"
#include "Platform/Linux/Sockets/SocketRemotePort.h"

namespace morvala::lnx {

std::shared_ptr<LocalMessagePort> SocketMessagePorts::createLocal(const std::string& name, Callout callout) {
    return SocketLocalPort::create(dispatch_, name, std::move(callout));
}

std::shared_ptr<RemoteMessagePort> SocketMessagePorts::createRemote(const std::string& name) {
    return SocketRemotePort::connect(name);
}

}  // namespace morvala::lnx
