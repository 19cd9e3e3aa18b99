#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/Value.h"
#include "Platform/Bluetooth.h"

// The air of the virtual Bluetooth transport: SEQPACKET sockets in the abstract namespace, named
// after the device address, what they stand for and the user id, so that each user has an air
// of their own. A device listens on "<address>/link" for baseband links and on
// "<address>/psm-0x0011" and the like for L2CAP channels; its SDP records are read from
// "<address>/psm-0x0001". Each socket starts with one hello message each way; after that every
// packet is one L2CAP packet, and closing the socket closes the channel or drops the link.
namespace morvala::lnx::air {

constexpr std::uint16_t kPSMSDP = 0x0001;
// An L2CAP packet carries at most this much.
constexpr std::size_t kMaxPacket = 65535;

// The port's statuses that the transport reports.
constexpr int kStatusNoDevice = bt::kIOReturnNoDevice;
constexpr int kStatusBadArgument = bt::kIOReturnBadArgument;
constexpr int kStatusNotOpen = bt::kIOReturnNotOpen;
constexpr int kStatusTimeout = bt::kIOReturnTimeout;
constexpr int kStatusNoSpace = bt::kIOReturnNoSpace;

std::string linkEndpoint();
std::string psmEndpoint(std::uint16_t psm);

// A listening socket, non-blocking and close-on-exec; -1 when the name is taken or cannot be made.
int listenOn(const std::string& address, const std::string& endpoint);
// A socket connected to a device of the user's own air; -1 when nobody listens there.
int connectTo(const std::string& address, const std::string& endpoint);
// Whether the process at the other end runs as this user: the air is the user's alone.
bool peerIsOwnUser(int fd);

// One message as an XML property list in one packet. false when it cannot be sent.
bool sendMessage(int fd, const Value& message);
// The next packet as a property-list dictionary, waiting at most the timeout; nil on a timeout,
// a close or anything that is not a dictionary.
Value receiveMessage(int fd, int timeoutMilliseconds);

// The hello of a link: who is at this end.
struct Identity {
    std::string address;
    std::string name;
    std::uint32_t classOfDevice = 0;
};
Value helloOf(const Identity& identity);
// nullopt when the message names no valid address.
std::optional<Identity> identityFromHello(const Value& hello);

}  // namespace morvala::lnx::air
