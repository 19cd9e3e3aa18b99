#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Foundation/Value.h"

namespace morvala::bt {

// IOReturn: 0 is success; anything else is a failure status.
using Status = int;
constexpr Status kSuccess = 0;

constexpr std::uint16_t kPSMControl = 0x11;
constexpr std::uint16_t kPSMInterrupt = 0x13;

enum class ChannelDirection { Any = 0, Incoming = 1, Outgoing = 2 };

class L2CAPChannel;
class RemoteDevice;

// IOBluetoothL2CAPChannelDelegate; callbacks arrive on the main queue.
class ChannelDelegate {
public:
    virtual ~ChannelDelegate() = default;
    virtual void l2capChannelOpenComplete(L2CAPChannel& channel, Status status) = 0;
    virtual void l2capChannelClosed(L2CAPChannel& channel) = 0;
    virtual void l2capChannelData(L2CAPChannel& channel, const std::uint8_t* data, std::size_t length) = 0;
};

// IOBluetoothUserNotification: a registration that stays until unregister().
class UserNotification {
public:
    virtual ~UserNotification() = default;
    virtual void unregister() = 0;
};

// IOBluetoothL2CAPChannel.
class L2CAPChannel {
public:
    virtual ~L2CAPChannel() = default;
    virtual std::uint16_t PSM() const = 0;
    virtual bool isIncoming() const = 0;
    virtual std::shared_ptr<RemoteDevice> device() const = 0;
    // nullptr detaches the delegate. The channel does not own its delegate. A channel that closed
    // while it had no delegate reports l2capChannelClosed to the next delegate set.
    virtual void setDelegate(ChannelDelegate* delegate) = 0;
    // The delegate later receives l2capChannelClosed; a channel reports its close once.
    virtual Status closeChannel() = 0;
    // Blocks until the bytes are sent.
    virtual Status writeSync(const void* data, std::uint16_t length) = 0;
    // Copies the bytes before returning; writes issued one after another from one queue reach the
    // remote host in that order. Safe from any thread.
    virtual Status writeAsync(const void* data, std::uint16_t length, void* refcon) = 0;
};

// IOBluetoothDevice: a remote device and its baseband link.
class RemoteDevice {
public:
    using DisconnectCallback = std::function<void(UserNotification& registration, RemoteDevice& device)>;

    virtual ~RemoteDevice() = default;
    virtual bool isConnected() const = 0;
    // Blocks until the link is down; may be called from a background queue.
    virtual Status closeConnection() = 0;
    // The callback runs on the main queue when the link drops.
    virtual std::shared_ptr<UserNotification> registerForDisconnectNotification(DisconnectCallback callback) = 0;
    // Blocks until the channel is open or failed. On success `channel` holds the new channel,
    // whose delegate then also receives l2capChannelOpenComplete. On failure it may still hold
    // a channel object that needs closing.
    virtual Status openL2CAPChannelSync(std::shared_ptr<L2CAPChannel>& channel, std::uint16_t psm, ChannelDelegate* delegate) = 0;
    virtual std::string nameOrAddress() const = 0;
    virtual std::string addressString() const = 0;
    virtual std::uint32_t deviceClassMajor() const = 0;
};

// IOBluetoothHostController.
class HostController {
public:
    virtual ~HostController() = default;
    // 1 means on; any other value counts as off.
    virtual int powerState() const = 0;
    virtual Status setClassOfDevice(std::uint32_t classOfDevice, double seconds) = 0;
};

// IOBluetoothSDPServiceRecord.
class SDPServiceRecord {
public:
    virtual ~SDPServiceRecord() = default;
};

using ServiceRecordRef = std::uint32_t;  // the record handle

// The entry points of the Bluetooth host framework.
class Bluetooth {
public:
    using ChannelOpenCallback = std::function<void(UserNotification& registration, std::shared_ptr<L2CAPChannel> channel)>;

    virtual ~Bluetooth() = default;
    // IOBluetoothHostController defaultController; nullptr when there is none.
    virtual std::shared_ptr<HostController> defaultController() = 0;
    // IOBluetoothAddServiceDict: publishes one SDP record given in the service dictionary form.
    virtual Status addServiceDict(const Value& serviceDictionary, ServiceRecordRef& record) = 0;
    // IOBluetoothSDPServiceRecord withSDPServiceRecordRef; nullptr when the reference is unknown.
    virtual std::shared_ptr<SDPServiceRecord> serviceRecordWithRef(ServiceRecordRef record) = 0;
    // IOBluetoothL2CAPChannel registerForChannelOpenNotifications:selector:withPSM:direction:;
    // nullptr on failure. The callback runs on the main queue for each new channel.
    virtual std::shared_ptr<UserNotification> registerForChannelOpenNotifications(ChannelOpenCallback callback, std::uint16_t psm,
                                                                                  ChannelDirection direction) = 0;
    // IOBluetoothDevice deviceWithAddressString; nullptr when the text is no address the stack
    // can parse.
    virtual std::shared_ptr<RemoteDevice> deviceWithAddressString(const std::string& address) = 0;
};

}  // namespace morvala::bt
