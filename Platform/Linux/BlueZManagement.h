#pragma once

#include <cstdint>

namespace morvala::lnx {

// The kernel's Bluetooth management interface (the HCI control channel), for the settings that
// bluetoothd's D-Bus API does not offer. Commands that change a controller need CAP_NET_ADMIN.
namespace BlueZManagement {

constexpr int kStatusSuccess = 0x00;
constexpr int kStatusPermissionDenied = 0x14;

// MGMT_OP_SET_DEV_CLASS on the controller with this index. Returns the management status
// (0 is success), or a negative errno when the control channel cannot be used at all.
int setDeviceClass(std::uint16_t index, std::uint8_t major, std::uint8_t minor);

}  // namespace BlueZManagement

}  // namespace morvala::lnx
