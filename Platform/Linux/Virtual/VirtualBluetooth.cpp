#include "Platform/Linux/Virtual/VirtualBluetooth.h"

#include <unistd.h>

#include "Platform/BluetoothAddress.h"
#include "Platform/Linux/Virtual/VirtualAirTiming.h"
#include "Platform/Linux/Virtual/VirtualBluetoothAir.h"

namespace morvala::lnx {

namespace {

class VirtualRecord final : public bt::SDPServiceRecord {};

class VirtualController final : public bt::HostController {
public:
    explicit VirtualController(std::shared_ptr<VirtualBluetooth::Air> air) : air_(std::move(air)) {}
    int powerState() const override { return 1; }
    bt::Status setClassOfDevice(std::uint32_t classOfDevice, double) override {
        // The air has no inquiry: the class travels in the hello of each link.
        std::lock_guard lock(air_->mutex);
        // Only hellos sent after this carry the new class; the mutex is the one greetLink holds
        // while it reads the identity.
        air_->identity.classOfDevice = classOfDevice & 0xFFFFFF;
        return bt::kSuccess;
    }

private:
    std::shared_ptr<VirtualBluetooth::Air> air_;
};

}  // namespace

VirtualBluetooth::VirtualBluetooth(Dispatch& dispatch, air::Identity identity) : air_(std::make_shared<Air>(dispatch, std::move(identity))) {
    // Starting is a separate step because the thread's handlers call shared_from_this, which works
    // only once a shared_ptr owns the Air.
    air_->start();
}

// Joins the I/O thread, so this must not run on it. Controllers and blocks on the main queue may
// hold the stopped Air for longer.
VirtualBluetooth::~VirtualBluetooth() { air_->stop(); }

const air::Identity& VirtualBluetooth::identity() const { return air_->identity; }

std::shared_ptr<bt::HostController> VirtualBluetooth::defaultController() { return std::make_shared<VirtualController>(air_); }

bt::Status VirtualBluetooth::addServiceDict(const Value& serviceDictionary, bt::ServiceRecordRef& record) {
    if (!serviceDictionary.isDictionary() || serviceDictionary.count() == 0) return air::kStatusBadArgument;
    std::lock_guard lock(air_->mutex);
    // The handle is 0x10000 plus the index in records: the first is 0x10000, the third 0x10002.
    // serviceRecordWithRef relies on this, so records may only be appended.
    record = static_cast<bt::ServiceRecordRef>(0x10000 + air_->records.size());
    Value published = serviceDictionary;
    published.set("0x0000", Value(Dictionary{{"uint32", Value(static_cast<long long>(record))}}));
    air_->records.push_back(published);
    // Opens the SDP listener with the first record; while it is open, later calls leave it as it
    // is.
    air_->listen(air::psmEndpoint(air::kPSMSDP), air_->sdpListener);
    return bt::kSuccess;
}

std::shared_ptr<bt::SDPServiceRecord> VirtualBluetooth::serviceRecordWithRef(bt::ServiceRecordRef record) {
    std::lock_guard lock(air_->mutex);
    // The lower bound is tested first, so that the subtraction is made only for handles from
    // 0x10000 up. With two records, 0x10001 is found and 0x10002 is not.
    if (record < 0x10000 || record - 0x10000 >= air_->records.size()) return nullptr;
    return std::make_shared<VirtualRecord>();
}

std::shared_ptr<bt::UserNotification> VirtualBluetooth::registerForChannelOpenNotifications(ChannelOpenCallback callback, std::uint16_t psm,
                                                                                           bt::ChannelDirection) {
    auto registration = std::make_shared<ChannelRegistration>(std::move(callback), psm);
    std::lock_guard lock(air_->mutex);
    // try_emplace returns the existing entry for a known PSM, so several registrations share one
    // listener. A new entry starts at -1, which makes listen open a socket.
    air_->listen(air::psmEndpoint(psm), air_->psmListeners.try_emplace(psm, -1).first->second);
    air_->channelRegistrations.push_back(registration);
    return registration;
}

void VirtualBluetooth::setChannelScreen(ChannelScreen screen) { air_->screen.set(std::move(screen)); }

std::shared_ptr<bt::RemoteDevice> VirtualBluetooth::deviceWithAddressString(const std::string& address) {
    const auto parsed = bt::parseAddress(address);
    if (!parsed) return nullptr;
    std::lock_guard lock(air_->mutex);
    return air_->remoteFor(bt::formatAddress(*parsed));
}

std::optional<Array> VirtualBluetooth::serviceRecordsOf(const std::string& address) {
    const auto parsed = bt::parseAddress(address);
    if (!parsed) return std::nullopt;
    // No hello is sent here: the other side answers an SDP connection with its records as soon as
    // it accepts it, then closes.
    const int fd = air::connectTo(bt::formatAddress(*parsed), air::psmEndpoint(air::kPSMSDP));
    if (fd < 0) return std::nullopt;
    const Value answer = air::receiveMessage(fd, air::kAnswerMilliseconds);
    close(fd);
    if (!answer["records"].isArray()) return std::nullopt;
    return answer["records"].arrayValue();
}

}  // namespace morvala::lnx
