#pragma once

#include <map>
#include <memory>
#include <string>

#include "Platform/Dispatch.h"
#include "Platform/MessagePorts.h"

namespace morvala::sim {

// The port namespace of one simulated machine, shared by the in-process programs of a test.
// A request is delivered at once: the server's callout runs inside sendRequest, as the server's
// main queue would run it while the sender waits. A server that does not answer lets the
// receive timeout pass on the virtual clock.
class SimMessagePorts final : public MessagePorts {
public:
    explicit SimMessagePorts(Dispatch& dispatch) : dispatch_(dispatch) {}

    std::shared_ptr<LocalMessagePort> createLocal(const std::string& name, Callout callout) override;
    std::shared_ptr<RemoteMessagePort> createRemote(const std::string& name) override;

    // A served port whose program is busy: its requests time out and are not delivered.
    void setAnswering(const std::string& name, bool answering);
    bool isServed(const std::string& name) const;

    struct Server {
        Callout callout;
        bool answering = true;
    };

private:
    Dispatch& dispatch_;
    std::map<std::string, std::weak_ptr<Server>> servers_;
};

}  // namespace morvala::sim
