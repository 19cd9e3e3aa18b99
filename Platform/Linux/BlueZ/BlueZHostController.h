#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <sdbus-c++/IConnection.h>

#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"
#include "Platform/Linux/BlueZ/BlueZManagement.h"

namespace morvala::lnx {

// The local adapter: "Powered" of org.bluez.Adapter1, kept current from PropertiesChanged, and
// the class of device through the management interface. bluetoothd writes its own class when
// it starts and when the adapter powers on; while the keyboard's class has time left, a power-on
// or any other class the kernel reports writes it again at once.
class BlueZHostController final : public bt::HostController, public std::enable_shared_from_this<BlueZHostController> {
public:
    static std::shared_ptr<BlueZHostController> make(sdbus::IConnection& connection, Dispatch& dispatch, std::string adapterPath,
                                                     bool powered);
    ~BlueZHostController() override;

    int powerState() const override { return powered_ ? 1 : 0; }
    bt::Status setClassOfDevice(std::uint32_t classOfDevice, double seconds) override;

    const std::string& adapterPath() const { return adapterPath_; }
    // Whether a class write was refused for want of CAP_NET_ADMIN.
    bool lacksAdminCapability() const { return capabilityReported_; }

private:
    BlueZHostController(sdbus::IConnection& connection, Dispatch& dispatch, std::string adapterPath, bool powered);
    void watchPower();
    void powerChanged(bool powered);
    void classChanged(std::uint32_t classOfDevice);
    bt::Status writeClass(std::uint32_t classOfDevice);

    sdbus::IConnection& connection_;
    Dispatch& dispatch_;
    const std::string adapterPath_;
    sdbus::Slot powerWatch_;
    std::unique_ptr<BlueZManagement::ClassWatch> classWatch_;
    // Main queue only.
    bool powered_;
    std::uint32_t classOfDevice_ = 0;
    std::uint64_t classUntil_ = 0;
    bool capabilityReported_ = false;
};

}  // namespace morvala::lnx
