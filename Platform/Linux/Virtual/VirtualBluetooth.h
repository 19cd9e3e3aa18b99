#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Foundation/Value.h"
#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"
#include "Platform/Linux/Virtual/VirtualAir.h"

namespace morvala::lnx {

// The Bluetooth port over the virtual air: the local "controller" is this process, remote
// devices are the other processes of the same user on the air (see VirtualAir.h). Records are
// published on the SDP endpoint, channel-open registrations listen on their PSM, outgoing
// channels bring up the link to the remote device first. An I/O thread reads every socket;
// notifications and delegate callbacks run on the main queue.
class VirtualBluetooth final : public bt::Bluetooth {
public:
    // The address the agent has on the air; hosts find it here unless told otherwise.
    static constexpr const char* kAgentAddress = "02-4d-56-00-00-01";

    VirtualBluetooth(Dispatch& dispatch, air::Identity identity);
    ~VirtualBluetooth() override;
    VirtualBluetooth(const VirtualBluetooth&) = delete;
    VirtualBluetooth& operator=(const VirtualBluetooth&) = delete;

    std::shared_ptr<bt::HostController> defaultController() override;
    bt::Status addServiceDict(const Value& serviceDictionary, bt::ServiceRecordRef& record) override;
    std::shared_ptr<bt::SDPServiceRecord> serviceRecordWithRef(bt::ServiceRecordRef record) override;
    // When another program of this user holds this address and PSM already, that is logged once
    // and the registration never fires.
    std::shared_ptr<bt::UserNotification> registerForChannelOpenNotifications(ChannelOpenCallback callback, std::uint16_t psm,
                                                                              bt::ChannelDirection direction) override;
    void setChannelScreen(ChannelScreen screen) override;
    std::shared_ptr<bt::RemoteDevice> deviceWithAddressString(const std::string& address) override;

    // The records a device on the air publishes, each with its handle at "0x0000"; nullopt when
    // nobody answers at that address. Blocks for at most two seconds.
    static std::optional<Array> serviceRecordsOf(const std::string& address);

    const air::Identity& identity() const;

    class Air;

private:
    std::shared_ptr<Air> air_;
};

}  // namespace morvala::lnx
