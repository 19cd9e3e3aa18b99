#pragma once

#include "Platform/Bluetooth.h"

namespace morvala {

// When no Bluetooth transport can run (BlueZ asked for, and no system bus): no controller, and
// nothing can be published, so the agent shows its service-registration error and ends.
class UnavailableBluetooth final : public bt::Bluetooth {
public:
    static constexpr bt::Status kNoTransport = 0x2c7;  // kIOReturnUnsupported

    std::shared_ptr<bt::HostController> defaultController() override { return nullptr; }
    bt::Status addServiceDict(const Value&, bt::ServiceRecordRef&) override { return kNoTransport; }
    std::shared_ptr<bt::SDPServiceRecord> serviceRecordWithRef(bt::ServiceRecordRef) override { return nullptr; }
    std::shared_ptr<bt::UserNotification> registerForChannelOpenNotifications(ChannelOpenCallback, std::uint16_t,
                                                                              bt::ChannelDirection) override {
        return nullptr;
    }
    void setChannelScreen(ChannelScreen) override {}  // no channel ever arrives
    std::shared_ptr<bt::RemoteDevice> deviceWithAddressString(const std::string&) override { return nullptr; }
};

}  // namespace morvala
