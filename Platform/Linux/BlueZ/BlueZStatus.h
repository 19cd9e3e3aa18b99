#pragma once

#include "Platform/Bluetooth.h"

namespace morvala::lnx {

// Failure statuses of the BlueZ adapter, in the host framework's IOReturn numbering so that
// the logic's "0x%x" lines read the same on every platform.
constexpr bt::Status kIOReturnError = static_cast<bt::Status>(0xE00002BC);
constexpr bt::Status kIOReturnNoDevice = static_cast<bt::Status>(0xE00002C0);
constexpr bt::Status kIOReturnBadArgument = static_cast<bt::Status>(0xE00002C2);
constexpr bt::Status kIOReturnNotOpen = static_cast<bt::Status>(0xE00002CD);
constexpr bt::Status kIOReturnTimeout = static_cast<bt::Status>(0xE00002D6);
constexpr bt::Status kIOReturnNotReady = static_cast<bt::Status>(0xE00002D8);
constexpr bt::Status kIOReturnNotPermitted = static_cast<bt::Status>(0xE00002E2);

}  // namespace morvala::lnx
