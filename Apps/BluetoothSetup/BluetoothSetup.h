#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Apps/BluetoothSetup/RootFiles.h"

namespace morvala::setup {

// The two system changes that let Bluetooth hosts connect to Morvala's keyboard by themselves:
// bluetoothd without its input plugin (a drop-in for bluetooth.service) and without its own
// Device ID record (DeviceID = false in main.conf). enable makes them, disable undoes exactly
// what enable made, status tells whether each is in place. Each verb returns the lines to print
// and throws SetupError when it refuses or fails.
class BluetoothSetup {
public:
    static constexpr const char* kDropInFolder = "/etc/systemd/system/bluetooth.service.d";
    static constexpr const char* kDropIn = "/etc/systemd/system/bluetooth.service.d/morvala.conf";
    // What enable changed in main.conf, which only disable reads.
    static constexpr const char* kStateFolder = "/var/lib/morvala";
    static constexpr const char* kState = "/var/lib/morvala/bluetooth-setup";

    // Makes bluetoothd take the changed files; a sentence saying what happened.
    using Restart = std::function<std::string()>;
    struct Parts {
        const RootFiles& files;
        Restart restartBluetooth;
    };
    explicit BluetoothSetup(Parts parts) : parts_(std::move(parts)) {}

    std::vector<std::string> status() const;
    std::vector<std::string> enable() const;
    std::vector<std::string> disable() const;

private:
    std::string mainConf() const;
    std::string dropIn() const;
    bool dropInInPlace(const std::string& wanted) const;

    Parts parts_;
};

}  // namespace morvala::setup
