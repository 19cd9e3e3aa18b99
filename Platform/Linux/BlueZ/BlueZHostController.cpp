/*
 * Keeps a requested class of device on the local adapter for a limited time and follows the
 * adapter's power. setClassOfDevice() stores the class with a deadline and writes it; until then,
 * classChanged() and powerChanged() write it again when another value replaces it or the adapter
 * powers on. The two watches only post to the main queue and hold the controller weakly, so they
 * do not keep it alive.
 */
#include "Platform/Linux/BlueZ/BlueZHostController.h"

#include <cstring>
#include <map>

#include <sdbus-c++/sdbus-c++.h>

#include "Foundation/Log.h"
#include "Platform/Linux/BlueZ/BlueZAddress.h"
#include "Platform/Linux/BlueZ/BlueZManagement.h"
#include "Platform/Linux/BlueZ/BlueZStatus.h"

namespace morvala::lnx {

std::shared_ptr<BlueZHostController> BlueZHostController::make(sdbus::IConnection& connection, Dispatch& dispatch, std::string adapterPath,
                                                               bool powered) {
    std::shared_ptr<BlueZHostController> controller(new BlueZHostController(connection, dispatch, std::move(adapterPath), powered));
    // Runs after construction because weak_from_this() needs an owning shared_ptr.
    controller->watchPower();
    return controller;
}

BlueZHostController::BlueZHostController(sdbus::IConnection& connection, Dispatch& dispatch, std::string adapterPath, bool powered)
    : connection_(connection), dispatch_(dispatch), adapterPath_(std::move(adapterPath)), powered_(powered) {}

BlueZHostController::~BlueZHostController() = default;

void BlueZHostController::watchPower() {
    std::weak_ptr<BlueZHostController> weak = weak_from_this();
    Dispatch* dispatch = &dispatch_;
    const std::string rule =
        "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='" + adapterPath_ + "'";
    try {
        powerWatch_ = connection_.addMatch(rule, [weak, dispatch](sdbus::Message& message) {
            std::string interface;
            std::map<std::string, sdbus::Variant> changed;
            bool powered = false;
            try {
                message >> interface >> changed;
                auto entry = changed.find("Powered");
                if (interface != "org.bluez.Adapter1" || entry == changed.end()) return;
                powered = entry->second.get<bool>();
            } catch (const sdbus::Error&) {
                return;
            }
            dispatch->mainQueue().async([weak, powered] {
                if (auto controller = weak.lock()) controller->powerChanged(powered);
            });
        });
    } catch (const sdbus::Error& error) {
        Log::info("Unable to watch the power of the Bluetooth controller: %@", error.getMessage());
    }
    // bluetoothd writes a class of its own when it starts and when the adapter powers on.
    if (const auto index = adapterIndex(adapterPath_)) {
        classWatch_ = std::make_unique<BlueZManagement::ClassWatch>(*index, [weak, dispatch](std::uint32_t classOfDevice) {
            dispatch->mainQueue().async([weak, classOfDevice] {
                if (auto controller = weak.lock()) controller->classChanged(classOfDevice);
            });
        });
    }
}

void BlueZHostController::classChanged(std::uint32_t classOfDevice) {
    // Bits 2 to 12, the minor and major class. With 0x002540 wanted, a report of 0x202540 also
    // masks to 0x0540 and causes no write, while 0x00010C masks to 0x010C and does. A report of
    // this object's own write matches as well, so it cannot start a loop.
    const std::uint32_t majorMinor = 0x1FFC;
    if (classUntil_ > dispatch_.now() && (classOfDevice & majorMinor) != (classOfDevice_ & majorMinor)) writeClass(classOfDevice_);
}

void BlueZHostController::powerChanged(bool powered) {
    if (powered != powered_) Log::info(powered ? "The Bluetooth controller was switched on." : "The Bluetooth controller was switched off.");
    // Compared before powered_ is overwritten, so a repeated "on" signal does not write the class
    // again.
    const bool poweredOn = powered && !powered_;
    powered_ = powered;
    if (poweredOn && classUntil_ > dispatch_.now()) writeClass(classOfDevice_);
}

bt::Status BlueZHostController::setClassOfDevice(std::uint32_t classOfDevice, double seconds) {
    // Both fields are set before the write, so if it fails, a power-on before the deadline tries
    // again. When the time is up the class is not put back; the renewals just stop.
    classOfDevice_ = classOfDevice;
    classUntil_ = dispatch_.now() + morvala::seconds(seconds);
    return writeClass(classOfDevice);
}

// The management interface sets the major and minor class; the service class bits are the
// kernel's, made from the published services and the discoverable mode.
bt::Status BlueZHostController::writeClass(std::uint32_t classOfDevice) {
    const auto index = adapterIndex(adapterPath_);
    if (!index) return kIOReturnNoDevice;
    // For 0x002540 the major class is 0x25 & 0x1F = 0x05 and the minor is 0x40. The minor stays in
    // its place in the byte, with the two low format bits cleared.
    const auto major = static_cast<std::uint8_t>((classOfDevice >> 8) & 0x1F);
    const auto minor = static_cast<std::uint8_t>(classOfDevice & 0xFC);
    const int status = BlueZManagement::setDeviceClass(*index, major, minor);
    if (status == BlueZManagement::kStatusSuccess) return bt::kSuccess;
    if (status == BlueZManagement::kStatusPermissionDenied) {
        // Renewals can fail this way repeatedly; the message is logged once per controller, but
        // the status is returned each time.
        if (!capabilityReported_) {
            capabilityReported_ = true;
            Log::info("Cannot set the keyboard class of device: the agent lacks the CAP_NET_ADMIN capability; give it with setcap as the README's Bluetooth section says.");
        }
        return kIOReturnNotPermitted;
    }
    // Negative results are negated errno values, so the sign is turned back for strerror.
    if (status < 0) {
        Log::info("Cannot reach the Bluetooth management interface: %@.", std::string(std::strerror(-status)));
        return kIOReturnError;
    }
    return status;  // the management status, 0x01 to 0xff
}

}  // namespace morvala::lnx
