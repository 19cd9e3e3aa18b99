#pragma once

#include <memory>
#include <string>

namespace morvala {

class Device;

// The device list and the device hot keys as the Bluetooth side of the agent uses them; the
// status menu's side of the application delegate provides them.
class AgentDevices {
public:
    virtual ~AgentDevices() = default;
    // findDeviceByAddress: the first listed device with this address, ignoring letter case.
    virtual std::shared_ptr<Device> findDeviceByAddress(const std::string& address) = 0;
    // Appends to the device list, which stores the list under "Devices".
    virtual void addDevice(std::shared_ptr<Device> device) = 0;
    // Rebuilds every device hot key from the list.
    virtual void updateHotkeys() = 0;
};

}  // namespace morvala
