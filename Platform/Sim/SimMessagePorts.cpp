/*
 * Connects senders to servers by name within one process. A LocalPort owns the Server that holds
 * the callout, while the name table and each RemotePort keep weak references, so dropping the
 * local port ends the service without an unregister step.
 */
#include "Platform/Sim/SimMessagePorts.h"

namespace morvala::sim {

namespace {

class LocalPort final : public LocalMessagePort {
public:
    explicit LocalPort(std::shared_ptr<SimMessagePorts::Server> server) : server_(std::move(server)) {}

private:
    std::shared_ptr<SimMessagePorts::Server> server_;
};

// Bound to the server it found: a server that has ended leaves the port invalid for good,
// even when a new one serves the same name later.
class RemotePort final : public RemoteMessagePort {
public:
    RemotePort(Dispatch& dispatch, std::weak_ptr<SimMessagePorts::Server> server) : dispatch_(dispatch), server_(std::move(server)) {}

    Reply sendRequest(std::int32_t messageId, const Data& data, double, double receiveTimeout) override {
        // Held for the whole request, so a callout that drops the local port does not destroy its
        // own server while running.
        const auto server = server_.lock();
        if (!server) return {kMessagePortIsInvalid, std::nullopt};
        if (!server->answering) {
            // Only the receive timeout passes; the send timeout is ignored because delivery takes
            // no time.
            dispatch_.sleep(seconds(receiveTimeout));
            return {kMessagePortReceiveTimeout, std::nullopt};
        }
        return {kMessagePortSuccess, server->callout(messageId, data)};
    }

private:
    Dispatch& dispatch_;
    std::weak_ptr<SimMessagePorts::Server> server_;
};

}  // namespace

std::shared_ptr<LocalMessagePort> SimMessagePorts::createLocal(const std::string& name, Callout callout) {
    if (isServed(name)) return nullptr;
    auto server = std::make_shared<Server>(Server{std::move(callout)});
    // Overwrites the expired entry that an ended server leaves under the name.
    servers_[name] = server;
    return std::make_shared<LocalPort>(std::move(server));
}

std::shared_ptr<RemoteMessagePort> SimMessagePorts::createRemote(const std::string& name) {
    if (!isServed(name)) return nullptr;
    return std::make_shared<RemotePort>(dispatch_, servers_[name]);
}

void SimMessagePorts::setAnswering(const std::string& name, bool answering) {
    auto it = servers_.find(name);
    if (it == servers_.end()) return;
    // The setting belongs to the server, not the name: a later server under this name starts out
    // answering.
    if (auto server = it->second.lock()) server->answering = answering;
}

bool SimMessagePorts::isServed(const std::string& name) const {
    auto it = servers_.find(name);
    // Entries outlive their servers, so finding the name is not enough.
    return it != servers_.end() && !it->second.expired();
}

}  // namespace morvala::sim
