#pragma once

#include <memory>

#include "Foundation/Value.h"
#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"

namespace morvala::lnx {

// The Bluetooth the agent runs on, chosen once at start-up and logged. The setting (the store's
// "BluetoothTransport") "bluez" or "virtual" forces one; anything else means a powered BlueZ
// controller when there is one, else the virtual air. nullptr only when BlueZ is forced and
// there is no system bus. `adapter` (the store's "BluetoothAdapter"), a BlueZ adapter's name
// ("hci1") or address, picks that adapter over bluetoothd's first.
std::unique_ptr<bt::Bluetooth> openBluetoothTransport(Dispatch& dispatch, const Value& setting, const Value& adapter);

}  // namespace morvala::lnx
