#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <bluetooth/bluetooth.h>
#include <sdbus-c++/IConnection.h>
#include <sdbus-c++/IProxy.h>

#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"

namespace morvala::lnx {

// A remote device: its properties and link state from bluetoothd's org.bluez.Device1, its
// channels on L2CAP sockets from the local adapter. bluetoothd may know nothing of a device
// yet (never seen); then it shows its address as its name and has class 0 until it appears.
class BlueZDevice final : public bt::RemoteDevice, public std::enable_shared_from_this<BlueZDevice> {
public:
    static std::shared_ptr<BlueZDevice> make(sdbus::IConnection& connection, Dispatch& dispatch, const std::string& adapterPath,
                                             const bdaddr_t& local, const bdaddr_t& address);
    ~BlueZDevice() override;

    bool isConnected() const override;
    bt::Status closeConnection() override;
    std::shared_ptr<bt::UserNotification> registerForDisconnectNotification(DisconnectCallback callback) override;
    bt::Status openL2CAPChannelSync(std::shared_ptr<bt::L2CAPChannel>& channel, std::uint16_t psm, bt::ChannelDelegate* delegate) override;
    std::string nameOrAddress() const override;
    std::string addressString() const override;
    std::uint32_t deviceClassMajor() const override;
    bool isPaired() const override;
    std::uint32_t classOfDevice() const override;

private:
    class Registration;
    BlueZDevice(sdbus::IConnection& connection, Dispatch& dispatch, std::string path, const bdaddr_t& local, const bdaddr_t& address);
    void watchLink();
    void linkDropped();
    template <class T>
    bool property(const char* name, T& value) const;

    sdbus::IConnection& connection_;
    Dispatch& dispatch_;
    const std::string path_;
    const bdaddr_t local_;
    const bdaddr_t address_;
    std::unique_ptr<sdbus::IProxy> proxy_;
    sdbus::Slot linkWatch_;
    // Main queue only.
    std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace morvala::lnx
