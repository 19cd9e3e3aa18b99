#pragma once

#include "Platform/Bluetooth.h"

namespace morvala::lnx {

// Failure statuses of the BlueZ adapter: the port's own.
using bt::kIOReturnBadArgument;
using bt::kIOReturnError;
using bt::kIOReturnNoDevice;
using bt::kIOReturnNotOpen;
using bt::kIOReturnNotPermitted;
using bt::kIOReturnNotReady;
using bt::kIOReturnTimeout;

}  // namespace morvala::lnx
