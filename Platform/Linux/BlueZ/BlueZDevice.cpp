/*
 * Reads a remote device's state from bluetoothd over D-Bus, reports dropped links and opens
 * outgoing L2CAP channels. The property getters ask bluetoothd on each call and fall back to
 * false, 0 or the address when the request fails. Link changes arrive as a signal whose handler
 * posts linkDropped() to the main queue, where the registrations are called. Opening a channel
 * binds a socket to the local adapter, connects it and passes it to a BlueZChannel, which owns it
 * from then on.
 */
#include "Platform/Linux/BlueZ/BlueZDevice.h"

#include <cerrno>
#include <cstring>
#include <map>

#include <sys/socket.h>
#include <unistd.h>

#include <bluetooth/l2cap.h>
#include <sdbus-c++/sdbus-c++.h>

#include "Foundation/Log.h"
#include "Platform/Linux/BlueZ/BlueZAddress.h"
#include "Platform/Linux/BlueZ/BlueZChannel.h"
#include "Platform/Linux/BlueZ/BlueZSockets.h"
#include "Platform/Linux/BlueZ/BlueZStatus.h"

namespace morvala::lnx {

namespace {

const char* const kDeviceInterface = "org.bluez.Device1";

// What a failed connect means for the user, in one sentence.
void logConnectFailure(const std::string& name, std::uint16_t psm, int error) {
    switch (error) {
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ETIMEDOUT:
            Log::info("'%@' does not answer: it is out of range or its Bluetooth is off.", name);
            return;
        case EACCES:
        case EPERM:
        // The kernel's Bluetooth code uses EBADE for a missing link key; strerror would only say
        // "Invalid exchange".
        case EBADE:
            Log::info("'%@' refused the secure link: pair it with this computer first.", name);
            return;
        case ECONNREFUSED:
            Log::info("'%@' refused the HID channel on PSM 0x%x: it is not paired with this computer or takes no keyboards.", name, psm);
            return;
        case ENETDOWN:
            Log::info("Cannot connect to '%@': the Bluetooth controller is off.", name);
            return;
        default:
            Log::info("Cannot connect to '%@' on PSM 0x%x: %@.", name, psm, std::string(std::strerror(error)));
    }
}

// Groups the errors as logConnectFailure does, except that ECONNREFUSED shares one status with the
// refused secure link. The caller never sees the errno, so the log is the only place that tells
// these two apart.
bt::Status connectStatus(int error) {
    switch (error) {
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ETIMEDOUT: return kIOReturnTimeout;
        case EACCES:
        case EPERM:
        case EBADE:
        case ECONNREFUSED: return kIOReturnNotPermitted;
        case ENETDOWN: return kIOReturnNotReady;
        default: return kIOReturnError;
    }
}

}  // namespace

// unregister() only clears the flag, and the entry leaves the list at the next registration or
// link drop. A callback can therefore unregister itself or another entry while linkDropped() is
// still looping.
class BlueZDevice::Registration final : public bt::UserNotification {
public:
    explicit Registration(DisconnectCallback callback) : callback_(std::move(callback)) {}
    void unregister() override { active_ = false; }
    bool active() const { return active_; }
    const DisconnectCallback& callback() const { return callback_; }

private:
    DisconnectCallback callback_;
    bool active_ = true;
};

std::shared_ptr<BlueZDevice> BlueZDevice::make(sdbus::IConnection& connection, Dispatch& dispatch, const std::string& adapterPath,
                                               const bdaddr_t& local, const bdaddr_t& address) {
    std::shared_ptr<BlueZDevice> device(new BlueZDevice(connection, dispatch, devicePath(adapterPath, address), local, address));
    // This cannot move into the constructor: weak_from_this() is empty until a shared_ptr owns the
    // object, and the watch would then never reach the device.
    device->watchLink();
    return device;
}

BlueZDevice::BlueZDevice(sdbus::IConnection& connection, Dispatch& dispatch, std::string path, const bdaddr_t& local,
                         const bdaddr_t& address)
    : connection_(connection),
      dispatch_(dispatch),
      path_(std::move(path)),
      local_(local),
      address_(address),
      proxy_(sdbus::createProxy(connection, "org.bluez", path_)) {}

BlueZDevice::~BlueZDevice() = default;

// The disconnect notification follows bluetoothd's "Connected" turning false.
void BlueZDevice::watchLink() {
    std::weak_ptr<BlueZDevice> weak = weak_from_this();
    Dispatch* dispatch = &dispatch_;
    const std::string rule = "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='" +
                             path_ + "'";
    try {
        // The handler holds the device weakly, so the watch does not keep it alive, and a task
        // that runs after the device is gone finds lock() empty. The Dispatch is a plain pointer
        // and must outlive the watch.
        linkWatch_ = connection_.addMatch(rule, [weak, dispatch](sdbus::Message& message) {
            std::string interface;
            std::map<std::string, sdbus::Variant> changed;
            try {
                // The signal has a third argument, the list of invalidated properties, which stays
                // unread.
                message >> interface >> changed;
            } catch (const sdbus::Error&) {
                return;
            }
            auto connected = changed.find("Connected");
            // The object at this path can carry other interfaces, and a signal lists only the
            // properties that changed, so both the interface and the key need checking.
            if (interface != kDeviceInterface || connected == changed.end()) return;
            bool up = true;
            try {
                up = connected->second.get<bool>();
            } catch (const sdbus::Error&) {
                return;
            }
            if (up) return;
            dispatch->mainQueue().async([weak] {
                if (auto device = weak.lock()) device->linkDropped();
            });
        });
    } catch (const sdbus::Error& error) {
        // The device stays usable without the watch, but its disconnect callbacks will not run.
        Log::info("Unable to watch the link of %@: %@", storedAddress(address_), error.getMessage());
    }
}

void BlueZDevice::linkDropped() {
    // A callback may register or unregister; it sees the list as it was when the link dropped.
    auto registrations = registrations_;
    for (const auto& registration : registrations) {
        // An entry that an earlier callback in this loop unregistered is skipped; one that was
        // added meanwhile waits for the next drop.
        if (registration->active()) registration->callback()(*registration, *this);
    }
    std::erase_if(registrations_, [](const auto& r) { return !r->active(); });
}

std::shared_ptr<bt::UserNotification> BlueZDevice::registerForDisconnectNotification(DisconnectCallback callback) {
    std::erase_if(registrations_, [](const auto& r) { return !r->active(); });
    auto registration = std::make_shared<Registration>(std::move(callback));
    registrations_.push_back(registration);
    return registration;
}

// A blocking D-Bus read. On failure, including a value of another type, get throws before the
// assignment, so the value keeps what the caller put in it.
template <class T>
bool BlueZDevice::property(const char* name, T& value) const {
    try {
        value = proxy_->getProperty(name).onInterface(kDeviceInterface).get<T>();
        return true;
    } catch (const sdbus::Error&) {
        return false;  // bluetoothd has no such device yet, or not this property
    }
}

bool BlueZDevice::isConnected() const {
    bool connected = false;
    return property("Connected", connected) && connected;
}

// Runs on a background queue: a connection of its own keeps the main queue's bus traffic apart.
bt::Status BlueZDevice::closeConnection() {
    try {
        auto bus = sdbus::createSystemBusConnection();
        auto device = sdbus::createProxy(*bus, "org.bluez", path_);
        // A device bluetoothd does not know, or knows without a link, has nothing to close.
        bool connected = false;
        // A failed read counts as not connected and ends in success. A failure to reach the bus,
        // or of Disconnect itself, goes to the outer catch and returns an error.
        try {
            connected = device->getProperty("Connected").onInterface(kDeviceInterface).get<bool>();
        } catch (const sdbus::Error&) {
        }
        if (connected) device->callMethod("Disconnect").onInterface(kDeviceInterface);
        return bt::kSuccess;
    } catch (const sdbus::Error& error) {
        Log::info("Unable to close the link to %@: %@", storedAddress(address_), error.getMessage());
        return kIOReturnError;
    }
}

bt::Status BlueZDevice::openL2CAPChannelSync(std::shared_ptr<bt::L2CAPChannel>& channel, std::uint16_t psm, bt::ChannelDelegate* delegate) {
    channel.reset();
    // Binding to the local address ties the connection to this adapter when the computer has
    // several; the outgoing end asks for no particular PSM, hence 0.
    const int fd = boundL2CAPSocket(local_, 0);
    if (fd < 0) {
        const int error = errno;
        logConnectFailure(nameOrAddress(), psm, error);
        return connectStatus(error);
    }
    sockaddr_l2 remote{};
    remote.l2_family = AF_BLUETOOTH;
    // The socket address holds the PSM in little-endian order on every host: 0x11 is stored as the
    // bytes 11 00.
    remote.l2_psm = htobs(psm);
    remote.l2_bdaddr = address_;
    int result;
    do {
        result = connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // Saved first, because both close and the D-Bus calls in nameOrAddress() can change errno.
        const int error = errno;
        close(fd);
        logConnectFailure(nameOrAddress(), psm, error);
        return connectStatus(error);
    }
    // The channel also keeps a reference to this device, so the device lives at least as long as
    // its open channels.
    auto opened = BlueZChannel::start(dispatch_, fd, psm, false, shared_from_this());
    opened->setDelegate(delegate);
    channel = opened;
    return bt::kSuccess;
}

std::string BlueZDevice::nameOrAddress() const {
    // Alias is the name the user gave the device, or its own name; without a name bluetoothd
    // makes one from the address, so the address is asked for by the Name property.
    std::string name;
    if (!property("Name", name) || name.empty()) return addressString();
    std::string alias;
    // With the Name "Phone" and the Alias "Desk phone" the result is "Desk phone"; an empty or
    // unreadable Alias leaves "Phone".
    return property("Alias", alias) && !alias.empty() ? alias : name;
}

// A device bluetoothd does not know is not paired.
bool BlueZDevice::isPaired() const {
    bool paired = false;
    return property("Paired", paired) && paired;
}

std::string BlueZDevice::addressString() const { return storedAddress(address_); }

std::uint32_t BlueZDevice::deviceClassMajor() const {
    // For example, 0x5A020C shifts to 0x5A02, and the mask leaves 2, the major class for phones.
    // The mask drops the service class bits above.
    return (classOfDevice() >> 8) & 0x1F;  // Assigned Numbers, Class of Device: bits 8-12
}

std::uint32_t BlueZDevice::classOfDevice() const {
    std::uint32_t deviceClass = 0;
    // An unreadable class looks the same as a real class of 0, and deviceClassMajor() then gives 0
    // too.
    return property("Class", deviceClass) ? deviceClass : 0;
}

}  // namespace morvala::lnx
