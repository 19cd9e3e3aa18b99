#pragma once

#include <optional>
#include <string>

#include <bluetooth/bluetooth.h>

namespace morvala::lnx {

// Bluetooth device addresses in their three spellings: the stored form "00-1b-dc-0a-0b-0c",
// bluetoothd's "00:1B:DC:0A:0B:0C" and the kernel's bdaddr_t (least significant byte first).
std::optional<bdaddr_t> parseAddress(const std::string& text);  // either separator, any case
std::string storedAddress(const bdaddr_t& address);
std::string bluezAddress(const bdaddr_t& address);
// The object path of a remote device under its adapter ("/org/bluez/hci0/dev_00_1B_DC_0A_0B_0C").
std::string devicePath(const std::string& adapterPath, const bdaddr_t& address);
// The controller index of an adapter path ("/org/bluez/hci1" is 1), for the management interface.
std::optional<std::uint16_t> adapterIndex(const std::string& adapterPath);

}  // namespace morvala::lnx
