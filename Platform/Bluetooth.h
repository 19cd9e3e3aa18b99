#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Value.h"

namespace morvala::bt {

// The result of a Bluetooth operation: 0 is success, anything else a failure status that the
// caller logs in hexadecimal (stands for IOReturn).
using Status = int;
constexpr Status kSuccess = 0;
// The failures the adapters report, in the host framework's IOReturn numbering, so that the
// logic's "0x%x" lines read the same on every platform and the logic can tell the user why.
constexpr Status kIOReturnError = static_cast<Status>(0xE00002BC);         // any other failure
constexpr Status kIOReturnNoSpace = static_cast<Status>(0xE00002BE);       // a peer that stopped reading
constexpr Status kIOReturnNoDevice = static_cast<Status>(0xE00002C0);      // nobody at that address
constexpr Status kIOReturnBadArgument = static_cast<Status>(0xE00002C2);   // nothing the link can carry
constexpr Status kIOReturnNotOpen = static_cast<Status>(0xE00002CD);       // channel refused or closed
constexpr Status kIOReturnTimeout = static_cast<Status>(0xE00002D6);       // the other side did not answer
constexpr Status kIOReturnNotReady = static_cast<Status>(0xE00002D8);      // the local controller is off
constexpr Status kIOReturnNotPermitted = static_cast<Status>(0xE00002E2);  // refused: not paired, or not allowed

constexpr std::uint16_t kPSMControl = 0x11;
constexpr std::uint16_t kPSMInterrupt = 0x13;

enum class ChannelDirection { Any = 0, Incoming = 1, Outgoing = 2 };

class L2CAPChannel;
class RemoteDevice;

// Told what happens on one L2CAP channel: open completed, data, closed. Callbacks arrive on the
// main queue (stands for IOBluetoothL2CAPChannelDelegate).
class ChannelDelegate {
public:
    virtual ~ChannelDelegate() = default;
    virtual void l2capChannelOpenComplete(L2CAPChannel& channel, Status status) = 0;
    virtual void l2capChannelClosed(L2CAPChannel& channel) = 0;
    virtual void l2capChannelData(L2CAPChannel& channel, const std::uint8_t* data, std::size_t length) = 0;
};

// A registration for notifications that stays in force until unregister() (stands for
// IOBluetoothUserNotification).
class UserNotification {
public:
    virtual ~UserNotification() = default;
    virtual void unregister() = 0;
};

// One L2CAP channel to a remote device: control (PSM 0x11) or interrupt (PSM 0x13) for the
// keyboard (stands for IOBluetoothL2CAPChannel).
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

// A remote device and its baseband link (stands for IOBluetoothDevice).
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
    // isPaired: the stack holds a pairing with the device (bluetoothd's Device1.Paired).
    virtual bool isPaired() const = 0;
    // classOfDevice: the whole 24-bit class (Assigned Numbers, Class of Device); 0 while unknown.
    virtual std::uint32_t classOfDevice() const = 0;
};

// This computer's Bluetooth controller: whether it is on, and the class of device it shows
// (stands for IOBluetoothHostController).
class HostController {
public:
    virtual ~HostController() = default;
    // 1 means on; any other value counts as off.
    virtual int powerState() const = 0;
    virtual Status setClassOfDevice(std::uint32_t classOfDevice, double seconds) = 0;
};

// A service record this program published; it stays published while the program runs
// (stands for IOBluetoothSDPServiceRecord).
class SDPServiceRecord {
public:
    virtual ~SDPServiceRecord() = default;
};

using ServiceRecordRef = std::uint32_t;  // the record handle

// What keeps remote hosts from connecting to this keyboard by themselves, as the stack met it.
enum class SetupObstacle {
    InputPluginHoldsPorts,   // another service of the stack listens on the HID PSMs
    DeviceIdRecordOn,        // the stack publishes a Device ID record of its own, which hosts read first
    MissingBindCapability,   // no right to listen on the HID PSMs
    MissingAdminCapability,  // no right to set the class of device
};

// What the port knows of a channel that a remote host opens, as the channel arrives.
struct ArrivingChannel {
    std::uint16_t psm = 0;
    std::string address;  // as RemoteDevice::addressString
    std::string name;     // as RemoteDevice::nameOrAddress
    bool paired = false;
    std::uint32_t deviceClassMajor = 0;
};

// The Bluetooth host: the controller, published service records, channels that remote hosts
// open, and remote devices by address.
class Bluetooth {
public:
    using ChannelOpenCallback = std::function<void(UserNotification& registration, std::shared_ptr<L2CAPChannel> channel)>;
    // true refuses the channel. Runs on the port's own thread as each incoming channel arrives,
    // before the main queue hears of it, so it may read only what is safe from any thread.
    using ChannelScreen = std::function<bool(const ArrivingChannel& channel)>;

    virtual ~Bluetooth() = default;
    // The controller in use; nullptr when there is none (stands for defaultController).
    virtual std::shared_ptr<HostController> defaultController() = 0;
    // Publishes one SDP record given in the service dictionary form, and gives its handle
    // (stands for IOBluetoothAddServiceDict).
    virtual Status addServiceDict(const Value& serviceDictionary, ServiceRecordRef& record) = 0;
    // The published record of a handle; nullptr when the handle is unknown (stands for
    // withSDPServiceRecordRef).
    virtual std::shared_ptr<SDPServiceRecord> serviceRecordWithRef(ServiceRecordRef record) = 0;
    // Asks to be told of every channel that opens on the PSM; nullptr on failure. The callback
    // runs on the main queue for each new channel (stands for
    // registerForChannelOpenNotifications:selector:withPSM:direction:).
    virtual std::shared_ptr<UserNotification> registerForChannelOpenNotifications(ChannelOpenCallback callback, std::uint16_t psm,
                                                                                  ChannelDirection direction) = 0;
    // Set before the registrations. A channel the screen refuses is closed where it arrives and
    // reaches no callback: refusing it costs a busy main queue nothing, and holds no socket
    // until the main queue gets to it.
    virtual void setChannelScreen(ChannelScreen screen) = 0;
    // The remote device at an address; nullptr when the text is no address the stack can parse
    // (stands for deviceWithAddressString).
    virtual std::shared_ptr<RemoteDevice> deviceWithAddressString(const std::string& address) = 0;
    // What stands in the way so far: after the channel registrations and each class-of-device
    // write. The Mac's stack has nothing in the way, nor has a stack that is no radio.
    virtual std::vector<SetupObstacle> setupObstacles() const { return {}; }
};

}  // namespace morvala::bt
