#pragma once

#include <cstdint>
#include <optional>

namespace morvala::lnx {

// The HID Consumer page usage (Foundation/ConsumerUsages.h) that a media or system key sends
// to the device, by the keysym X gives the key (XF86AudioRaiseVolume and the like); nullopt for
// every other keysym.
std::optional<std::uint16_t> consumerUsageFromKeysym(std::uint32_t keysym);

}  // namespace morvala::lnx
