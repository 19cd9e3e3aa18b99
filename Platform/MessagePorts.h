#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Value.h"

namespace morvala {

// Results of sending a request; the numbers are what the logic logs and compares (those of
// CFMessagePortSendRequest).
constexpr std::int32_t kMessagePortSuccess = 0;
constexpr std::int32_t kMessagePortSendTimeout = -1;
constexpr std::int32_t kMessagePortReceiveTimeout = -2;
constexpr std::int32_t kMessagePortIsInvalid = -3;
constexpr std::int32_t kMessagePortTransportError = -4;
constexpr std::int32_t kMessagePortBecameInvalidError = -5;

// A named port this program serves, one request at a time on the main queue. It serves until
// the object goes (stands for CFMessagePortCreateLocal).
class LocalMessagePort {
public:
    virtual ~LocalMessagePort() = default;
};

// The sending side's connection to a served port (stands for CFMessagePortCreateRemote).
class RemoteMessagePort {
public:
    struct Reply {
        std::int32_t status = kMessagePortSuccess;
        std::optional<Data> data;  // nothing when the server answered without data, or on failure
    };

    virtual ~RemoteMessagePort() = default;
    // Sends a request and waits for its reply: blocks the calling thread up to sendTimeout seconds
    // to send and up
    // to receiveTimeout seconds more for the reply. Once the port has become invalid it stays so.
    virtual Reply sendRequest(std::int32_t messageId, const Data& data, double sendTimeout, double receiveTimeout) = 0;
};

// Named local message ports, one namespace per user session.
class MessagePorts {
public:
    // One message in; the reply's bytes out, or nothing for a reply without data.
    // Runs on the main queue, one message at a time, in arrival order.
    using Callout = std::function<std::optional<Data>(std::int32_t messageId, const Data& data)>;

    virtual ~MessagePorts() = default;
    // nullptr when the port cannot be created, for instance because another process serves the name.
    virtual std::shared_ptr<LocalMessagePort> createLocal(const std::string& name, Callout callout) = 0;
    // nullptr when no process of this user serves the name.
    virtual std::shared_ptr<RemoteMessagePort> createRemote(const std::string& name) = 0;
};

}  // namespace morvala
