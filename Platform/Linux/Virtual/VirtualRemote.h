#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Bluetooth.h"
#include "Platform/Linux/Virtual/VirtualBluetooth.h"
#include "Platform/Linux/Virtual/VirtualRegistrations.h"

namespace morvala::lnx {

// A device at the other end of the air. Its link is the socket on the other device's link
// endpoint, or on ours; it is up while that socket is open.
class VirtualRemote final : public bt::RemoteDevice, public std::enable_shared_from_this<VirtualRemote> {
public:
    VirtualRemote(std::weak_ptr<VirtualBluetooth::Air> air, std::string address) : air_(std::move(air)), address_(std::move(address)) {}

    bool isConnected() const override;
    bt::Status closeConnection() override;
    std::shared_ptr<bt::UserNotification> registerForDisconnectNotification(DisconnectCallback callback) override;
    bt::Status openL2CAPChannelSync(std::shared_ptr<bt::L2CAPChannel>& channel, std::uint16_t psm, bt::ChannelDelegate* delegate) override;
    std::string nameOrAddress() const override;
    std::string addressString() const override { return address_; }
    std::uint32_t deviceClassMajor() const override;
    // The air has no pairing: it joins the programs of one user, who own every device on it.
    bool isPaired() const override { return true; }
    // Known once a link has come up: it travels in the link's hello.
    std::uint32_t classOfDevice() const override;

    // Under the air's lock.
    int linkFd = -1;
    bool linkClosing = false;
    std::string name;
    std::uint32_t peerClassOfDevice = 0;
    std::vector<std::shared_ptr<DisconnectRegistration>> registrations;

private:
    bt::Status bringUpLink(VirtualBluetooth::Air& air);

    std::weak_ptr<VirtualBluetooth::Air> air_;
    const std::string address_;
};

}  // namespace morvala::lnx
