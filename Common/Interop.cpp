#include "Common/Interop.h"

#include <cstdio>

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
    const Decoded request = PropertyList::decode(data);
    if (!request.ok()) {
        std::fprintf(stderr, "CFPropertyListCreateWithData(): %ld\n", static_cast<long>(kPropertyListReadCorruptError));
        return std::nullopt;
    }
    // The handler gets its own copy, so the reply repeats the request whatever the handler does.
    // Only dictionaries are requests; anything else is just echoed.
    if (request.value.isDictionary() && interop.handler_) interop.handler_(request.value.deepCopy());
    const PropertyList::Encoded reply = PropertyList::encodeXML(request.value);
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
    const PropertyList::Encoded request = PropertyList::encodeXML(*dict);
    if (!request.ok()) return kPropertyListWriteInvalidError;

    RemoteMessagePort::Reply reply = interop.remote_->sendRequest(kMessageId, toData(request.bytes), kSendTimeout, kReceiveTimeout);
    if (!reply.data) return reply.status;
    const Decoded echoed = PropertyList::decode(*reply.data);
    if (!echoed.ok() || !echoed.value.isDictionary()) return kPropertyListReadCorruptError;
    for (const auto& [key, value] : echoed.value.dictionaryValue()) dict->set(key, value);
    dict->remove("command");
    return reply.status;
}

}  // namespace morvala
