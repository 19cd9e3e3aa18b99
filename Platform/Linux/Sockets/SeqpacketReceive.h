#pragma once

#include <cstddef>
#include <cstdint>

namespace morvala::lnx {

// recv() on a SEQPACKET socket gives 0 both for an empty packet and for the end of the channel.
// An empty packet is a message of its own (a HID host's empty control message wants an answer),
// so the end is told apart by the socket's hang-up flags. Once the other side has hung up,
// whatever it queued is moot: nobody reads the answers.
enum class Received { kPacket, kEnd, kNothingYet };

// One packet into the buffer (its length in `length`, 0 for an empty one); kNothingYet only
// with MSG_DONTWAIT in the flags.
Received receivePacket(int fd, std::uint8_t* buffer, std::size_t capacity, std::size_t& length, int flags);

}  // namespace morvala::lnx
