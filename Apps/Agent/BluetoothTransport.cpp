#include "Apps/Agent/BluetoothTransport.h"

#include <unistd.h>

#include <climits>
#include <exception>
#include <string>

#include "Foundation/Log.h"
#include "Platform/Linux/BlueZ/BlueZBluetooth.h"
#include "Platform/Linux/Virtual/VirtualBluetooth.h"

namespace morvala::lnx {

namespace {

std::unique_ptr<bt::Bluetooth> openVirtual(Dispatch& dispatch) {
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    air::Identity identity{VirtualBluetooth::kAgentAddress, host, 0};
    Log::info("Bluetooth: the virtual transport, at %@ as '%@'", identity.address, identity.name);
    return std::make_unique<VirtualBluetooth>(dispatch, identity);
}

// bluetoothd's adapter of that name, or its first; nullptr without a system bus.
std::unique_ptr<bt::Bluetooth> openBlueZ(Dispatch& dispatch, const std::string& adapter) {
    try {
        auto bluetooth = std::make_unique<BlueZBluetooth>(dispatch, adapter);
        if (adapter.empty()) Log::info("Bluetooth: BlueZ");
        else Log::info("Bluetooth: BlueZ, adapter '%@'", adapter);
        return bluetooth;
    } catch (const std::exception& error) {
        Log::info("Bluetooth: BlueZ cannot be reached (%s)", error.what());
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<bt::Bluetooth> openBluetoothTransport(Dispatch& dispatch, const Value& setting, const Value& adapter) {
    const std::string forced = setting.isString() ? setting.stringValue() : "";
    const std::string adapterName = adapter.isString() ? adapter.stringValue() : "";
    if (forced == "virtual") return openVirtual(dispatch);
    // Forced, BlueZ runs even while its controller is off or missing: the agent then says that
    // Bluetooth is off, as it does when the user switches it off.
    if (forced == "bluez") return openBlueZ(dispatch, adapterName);
    if (BlueZBluetooth::poweredControllerPresent(adapterName)) {
        if (auto bluez = openBlueZ(dispatch, adapterName)) return bluez;
    }
    return openVirtual(dispatch);
}

}  // namespace morvala::lnx
