#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Value.h"
#include "Platform/MessagePorts.h"

namespace morvala {

// The application group followed by ".io"; only the agent serves it.
inline constexpr const char* kInteropPortName = "Q5ZK2RW8XM.com.vostra.mvk.site.io";

// Property-list error codes that the channel reports as positive results.
constexpr std::int32_t kPropertyListReadCorruptError = 3840;
constexpr std::int32_t kPropertyListWriteInvalidError = 3852;

// Receives one decoded request dictionary on the main queue.
using InteropHandler = std::function<void(const Value& request)>;

// One program's end of the message port: the handler and the served port on the agent's side,
// the remote port on the sender's side, created at the first request that finds a server and then
// kept. Each program's main makes one; tests give each their own port name.
class Interop {
public:
    explicit Interop(MessagePorts& ports, std::string portName = kInteropPortName);
    ~Interop();
    Interop(const Interop&) = delete;
    Interop& operator=(const Interop&) = delete;

    const std::string& portName() const { return portName_; }

private:
    friend int interop_setup(Interop& interop, InteropHandler handler);
    friend std::optional<Data> interop_receive(Interop& interop, const Data& data);
    friend std::int32_t interop_request(Interop& interop, const char* command, Value* dict);

    MessagePorts& ports_;
    std::string portName_;
    InteropHandler handler_;
    std::shared_ptr<LocalMessagePort> server_;
    std::shared_ptr<RemoteMessagePort> remote_;
};

// Serves the port with the handler: 0 when serving, -1 when the port cannot be created (the name
// is taken, by an agent that already runs, for instance).
int interop_setup(Interop& interop, InteropHandler handler);

// The port's callout: decodes the request, hands it to the handler and answers with the request
// as decoded. Nothing for empty or undecodable data.
std::optional<Data> interop_receive(Interop& interop, const Data& data);

// Sends `command` with the arguments in `dict` (a dictionary, changed in place) and merges the
// echoed reply back, so that on success `dict` ends as it began. Returns a message-port result,
// -1 also when no server runs, or a positive property-list error code.
std::int32_t interop_request(Interop& interop, const char* command, Value* dict);

}  // namespace morvala
