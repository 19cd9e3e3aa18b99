#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <bluetooth/bluetooth.h>
#include <sdbus-c++/IConnection.h>

#include "Platform/Bluetooth.h"
#include "Platform/ChannelScreenSlot.h"
#include "Platform/Dispatch.h"
#include "Platform/Linux/Bus/SystemBus.h"

namespace morvala::lnx {

class BlueZChannelListener;
class BlueZDevice;
class BlueZHostController;
class BlueZProfile;

// The adapter bluetoothd offers: the one named (its "hciN" name or its address), or the first.
struct BlueZAdapter {
    std::string path;
    bdaddr_t address;
    bool powered;
};
std::optional<BlueZAdapter> findBlueZAdapter(sdbus::IConnection& connection, const std::string& adapterName);

// The Bluetooth port on BlueZ: bluetoothd's D-Bus API on the system bus for the adapter, remote
// devices and service records; L2CAP sockets for channels; the management interface for the
// class of device. Every callback reaches the logic on the main queue.
class BlueZBluetooth final : public bt::Bluetooth {
public:
    // Throws sdbus::Error when there is no system bus.
    BlueZBluetooth(Dispatch& dispatch, std::string adapterName);
    ~BlueZBluetooth() override;

    // For the start-up choice of transport: bluetoothd runs and offers a powered adapter.
    static bool poweredControllerPresent(const std::string& adapterName);

    std::shared_ptr<bt::HostController> defaultController() override;
    bt::Status addServiceDict(const Value& serviceDictionary, bt::ServiceRecordRef& record) override;
    std::shared_ptr<bt::SDPServiceRecord> serviceRecordWithRef(bt::ServiceRecordRef record) override;
    std::shared_ptr<bt::UserNotification> registerForChannelOpenNotifications(ChannelOpenCallback callback, std::uint16_t psm,
                                                                              bt::ChannelDirection direction) override;
    void setChannelScreen(ChannelScreen screen) override;
    std::shared_ptr<bt::RemoteDevice> deviceWithAddressString(const std::string& address) override;
    std::vector<bt::SetupObstacle> setupObstacles() const override;

private:
    class HeldPortRegistration;
    std::shared_ptr<BlueZChannelListener> listen(std::uint16_t psm, ChannelOpenCallback callback);
    void listenOnHeldPorts();
    std::shared_ptr<BlueZDevice> device(const bdaddr_t& address);
    void watchBluetoothd();
    void bluetoothdStarted();

    Dispatch& dispatch_;
    const std::string adapterName_;
    const std::shared_ptr<bt::ChannelScreenSlot> screen_ = std::make_shared<bt::ChannelScreenSlot>();
    SystemBus bus_;
    std::optional<BlueZAdapter> adapter_;  // the adapter found last; devices and channels use it
    std::shared_ptr<BlueZHostController> controller_;
    std::vector<std::unique_ptr<BlueZProfile>> profiles_;
    std::map<std::string, std::shared_ptr<BlueZDevice>> devices_;  // by stored address
    sdbus::Slot bluetoothdWatch_;
    // Registrations for PSMs that bluetoothd's input plugin held; tried again when it restarts.
    std::vector<std::weak_ptr<HeldPortRegistration>> heldPorts_;
    bool portsHeldReported_ = false;
    bool bindDenied_ = false;
};

}  // namespace morvala::lnx
