#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <bluetooth/bluetooth.h>
#include <sdbus-c++/IConnection.h>

#include "Platform/Bluetooth.h"

namespace morvala::lnx {

// What bluetoothd knows of the host of a channel as the channel arrives, read on the accepting
// thread over a bus connection of that thread's own: the agent's connection is the main queue's.
// A host bluetoothd does not know, or a bus that does not answer, reads as unnamed and unpaired.
class BlueZArrival {
public:
    explicit BlueZArrival(std::string adapterPath) : adapterPath_(std::move(adapterPath)) {}
    bt::ArrivingChannel of(const bdaddr_t& address, std::uint16_t psm);

private:
    const std::string adapterPath_;
    std::unique_ptr<sdbus::IConnection> bus_;  // made on first use, by the thread that uses it
};

}  // namespace morvala::lnx
