#pragma once

#include <cstddef>
#include <cstdint>

// Timing and blocking sends shared by the links and channels of the virtual air.
namespace morvala::lnx::air {

// How long the other side of the air has to answer a hello or a request.
constexpr int kAnswerMilliseconds = 2000;

std::uint64_t nowMilliseconds();

// Waits until the socket takes the packet; false when it is closed or stays full.
bool sendBlocking(int fd, const std::uint8_t* bytes, std::size_t length);

}  // namespace morvala::lnx::air
