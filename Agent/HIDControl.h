#pragma once

#include <cstddef>
#include <cstdint>

#include "Agent/HIDReport.h"
#include "Foundation/Value.h"

namespace morvala::hidp {

// Bluetooth HID Profile transaction headers: message type in the high nibble, parameter in the low.
constexpr std::uint8_t kTypeHandshake = 0x0;
constexpr std::uint8_t kTypeHIDControl = 0x1;
constexpr std::uint8_t kTypeGetReport = 0x4;
constexpr std::uint8_t kTypeSetReport = 0x5;
constexpr std::uint8_t kTypeGetProtocol = 0x6;
constexpr std::uint8_t kTypeSetProtocol = 0x7;
constexpr std::uint8_t kTypeGetIdle = 0x8;
constexpr std::uint8_t kTypeSetIdle = 0x9;
constexpr std::uint8_t kTypeData = 0xA;

constexpr std::uint8_t kReportTypeInput = 0x1;
constexpr std::uint8_t kReportTypeOutput = 0x2;
constexpr std::uint8_t kReportTypeFeature = 0x3;
constexpr std::uint8_t kGetReportSizeFollows = 0x8;

constexpr std::uint8_t kControlVirtualCableUnplug = 0x5;

constexpr std::uint8_t kProtocolBoot = 0x0;
constexpr std::uint8_t kProtocolReport = 0x1;

// HANDSHAKE results.
constexpr std::uint8_t kHandshakeSuccessful = 0x00;
constexpr std::uint8_t kHandshakeInvalidReportID = 0x02;
constexpr std::uint8_t kHandshakeUnsupportedRequest = 0x03;
constexpr std::uint8_t kHandshakeInvalidParameter = 0x04;

constexpr std::uint8_t header(std::uint8_t type, std::uint8_t parameter) { return static_cast<std::uint8_t>(type << 4 | parameter); }
constexpr std::uint8_t kDataOther = header(kTypeData, 0x0);

// What the host set for this connection.
struct ControlState {
    std::uint8_t protocol = kProtocolReport;
    std::uint8_t idleRate = 0;
};

struct ControlAnswer {
    Data reply;           // written back on the control channel; empty for none
    bool unplug = false;  // the host ends the virtual cable
};

// The answer to one message on the control channel. The keyboard has input report 1 (the keys
// held now), output report 1 (its LEDs, which it does not keep) and, in report protocol, input
// report 2 (the consumer keys held now; in boot protocol report 2 would be a boot mouse's); all
// SET requests and messages it does not know are acknowledged with SUCCESSFUL.
ControlAnswer answerControlMessage(const std::uint8_t* message, std::size_t length, ControlState& state, const hid::Report& keysHeld,
                                   const hid::ConsumerReport& consumerHeld);

}  // namespace morvala::hidp
