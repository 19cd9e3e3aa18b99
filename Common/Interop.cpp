#include "Common/Interop.h"

#include <cstdio>

#include "Common/InteropWire.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"

namespace morvala {

namespace {

constexpr double kSendTimeout = 1.0;
constexpr double kReceiveTimeout = 1.0;
constexpr std::int32_t kMessageId = 0;

Data toData(const std::string& bytes) { return Data(bytes.begin(), bytes.end()); }

}  // namespace

Interop::Interop(MessagePorts& ports, std::string portName) : ports_(ports), portName_(std::move(portName)) {}

// The served port goes first: its callout refers to this object.
Interop::~Interop() { server_.reset(); }

int interop_setup(Interop& interop, InteropHandler handler) {
    interop.handler_ = std::move(handler);
    interop.server_ = interop.ports_.createLocal(
        interop.portName_, [&interop](std::int32_t, const Data& data) { return interop_receive(interop, data); });
    if (!interop.server_) {
        interop.handler_ = nullptr;
        return -1;
    }
    return 0;
}

std::optional<Data> interop_receive(Interop& interop, const Data& data) {
    if (data.empty()) return std::nullopt;
    if (InteropWire::isWire(data)) {
        // The reply is the request as it came: it decodes to the value the handler got, whatever
        // the handler does with its own.
        std::optional<Value> request = InteropWire::decode(data);
        if (!request) {
            std::fprintf(stderr, "CFPropertyListCreateWithData(): %ld\n", static_cast<long>(kPropertyListReadCorruptError));
            return std::nullopt;
        }
        if (request->isDictionary() && interop.handler_) interop.handler_(*request);
        return data;
    }
    // A property list from another sender is answered as one, encoded before the handler can
    // change what it is handed. Only dictionaries are requests; anything else is just echoed.
    Decoded request = PropertyList::decode(data);
    if (!request.ok()) {
        std::fprintf(stderr, "CFPropertyListCreateWithData(): %ld\n", static_cast<long>(kPropertyListReadCorruptError));
        return std::nullopt;
    }
    const PropertyList::Encoded reply = PropertyList::encodeXML(request.value);
    if (request.value.isDictionary() && interop.handler_) interop.handler_(request.value);
    if (!reply.ok()) {
        std::fprintf(stderr, "CFPropertyListCreateData(): %ld\n", static_cast<long>(kPropertyListWriteInvalidError));
        return std::nullopt;
    }
    return toData(reply.bytes);
}

std::int32_t interop_request(Interop& interop, const char* command, Value* dict) {
    MORVALA_ASSERT(command && dict && dict->isDictionary(), "command && dict", "Common/Interop");
    if (!interop.remote_) {
        interop.remote_ = interop.ports_.createRemote(interop.portName_);
        if (!interop.remote_) return kMessagePortSendTimeout;
    }
    dict->set("command", command);
    const std::optional<Data> request = InteropWire::encode(*dict);
    if (!request) return kPropertyListWriteInvalidError;

    RemoteMessagePort::Reply reply = interop.remote_->sendRequest(kMessageId, *request, kSendTimeout, kReceiveTimeout);
    if (!reply.data) return reply.status;
    const std::optional<Value> echoed = InteropWire::decode(*reply.data);
    if (!echoed || !echoed->isDictionary()) return kPropertyListReadCorruptError;
    for (const auto& [key, value] : echoed->dictionaryValue()) dict->set(key, value);
    dict->remove("command");
    return reply.status;
}

}  // namespace morvala
