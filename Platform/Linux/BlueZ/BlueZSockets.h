#pragma once

#include <cstdint>

#include <bluetooth/bluetooth.h>

namespace morvala::lnx {

// An L2CAP SEQPACKET socket bound to the local adapter's address, with link security of at
// least medium (an authenticated or Just Works encrypted link: what HID hosts require).
// psm 0 binds any free PSM (for connecting). Returns the descriptor, or -1 with errno set.
int boundL2CAPSocket(const bdaddr_t& local, std::uint16_t psm);

}  // namespace morvala::lnx
