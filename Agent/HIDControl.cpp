/*
 * Works out the reply to one control message from its header byte, the connection's state and the
 * reports of the keys held now. SET requests for protocol and idle rate change the caller's
 * ControlState, and later GET requests read it back. Nothing is sent from here: the caller gets
 * the bytes to write and the unplug flag.
 */
#include "Agent/HIDControl.h"

#include <algorithm>

namespace morvala::hidp {

namespace {

ControlAnswer handshake(std::uint8_t result) { return {Data{header(kTypeHandshake, result)}, false}; }

// When sized is set, the message must have at least four bytes; getReport checks this before it
// calls.
template <std::size_t N>
ControlAnswer reportReply(const std::array<std::uint8_t, N>& report, bool sized, const std::uint8_t* message) {
    Data reply(report.begin(), report.end());
    if (sized) {
        const std::size_t limit = message[2] | std::size_t{message[3]} << 8;  // bytes after the header
        // The host's limit counts the report ID but not the header: a limit of 4 cuts the 10-byte
        // key report to 5 bytes, up to its first key slot. The minimum keeps a larger limit from
        // padding the reply.
        reply.resize(1 + std::min(limit, reply.size() - 1));
    }
    return {std::move(reply), false};
}

ControlAnswer getReport(std::uint8_t parameter, const std::uint8_t* message, std::size_t length, const ControlState& state,
                        const hid::Report& keysHeld, const hid::ConsumerReport& consumerHeld) {
    const std::uint8_t type = parameter & 0x3;
    const bool sized = parameter & kGetReportSizeFollows;
    // The descriptor numbers its reports, so the report ID always follows the header.
    if (length < 2 || (sized && length < 4)) return handshake(kHandshakeInvalidParameter);
    const std::uint8_t id = message[1];
    if (type == kReportTypeInput && id == hid::kReportID) return reportReply(keysHeld, sized, message);
    if (type == kReportTypeInput && id == hid::kConsumerReportID && state.protocol == kProtocolReport)
        return reportReply(consumerHeld, sized, message);
    // The ID is valid but the LED state is not kept, so the request is refused as unsupported, not
    // as a wrong ID.
    if (type == kReportTypeOutput && id == hid::kReportID) return handshake(kHandshakeUnsupportedRequest);
    // Report 2 also ends here in boot protocol. Type 0 is the one value left for the line below.
    if (type == kReportTypeInput || type == kReportTypeOutput || type == kReportTypeFeature) return handshake(kHandshakeInvalidReportID);
    return handshake(kHandshakeInvalidParameter);
}

}  // namespace

ControlAnswer answerControlMessage(const std::uint8_t* message, std::size_t length, ControlState& state, const hid::Report& keysHeld,
                                   const hid::ConsumerReport& consumerHeld) {
    // Must come before the header is read, as an empty message has no first byte.
    if (length == 0) return handshake(kHandshakeSuccessful);
    const std::uint8_t type = message[0] >> 4;
    const std::uint8_t parameter = message[0] & 0xF;
    switch (type) {
        case kTypeHIDControl:
            // The empty reply means that nothing is written back; the flag alone tells the caller.
            if (parameter == kControlVirtualCableUnplug) return {{}, true};
            return handshake(kHandshakeSuccessful);
        case kTypeGetReport: return getReport(parameter, message, length, state, keysHeld, consumerHeld);
        case kTypeGetProtocol: return {Data{kDataOther, state.protocol}, false};
        case kTypeSetProtocol:
            // Only the low bit counts: 0 selects boot protocol, 1 report protocol.
            state.protocol = parameter & 0x1;
            return handshake(kHandshakeSuccessful);
        case kTypeGetIdle: return {Data{kDataOther, state.idleRate}, false};
        case kTypeSetIdle:
            if (length >= 2) state.idleRate = message[1];
            return handshake(kHandshakeSuccessful);
        default: return handshake(kHandshakeSuccessful);
    }
}

}  // namespace morvala::hidp
