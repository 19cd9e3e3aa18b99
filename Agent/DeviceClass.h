#pragma once

#include <cstdint>
#include <string>

namespace morvala {

// The device type ("phone", "computer", "tablet", "tv", as DeviceTypes.plist names them) that a
// remote host's class of device says it is; empty when the class tells none of these.
std::string deviceTypeOfClass(std::uint32_t classOfDevice);

}  // namespace morvala
