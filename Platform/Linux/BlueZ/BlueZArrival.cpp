#include "Platform/Linux/BlueZ/BlueZArrival.h"

#include <map>

#include <sdbus-c++/sdbus-c++.h>

#include "Platform/Linux/BlueZ/BlueZAddress.h"

namespace morvala::lnx {

namespace {

template <class T>
T propertyOr(const std::map<std::string, sdbus::Variant>& properties, const char* name, T fallback) {
    const auto found = properties.find(name);
    if (found == properties.end()) return fallback;
    try {
        return found->second.get<T>();
    } catch (const sdbus::Error&) {
        return fallback;
    }
}

}  // namespace

bt::ArrivingChannel BlueZArrival::of(const bdaddr_t& address, std::uint16_t psm) {
    bt::ArrivingChannel arriving{psm, storedAddress(address), storedAddress(address), false, 0};
    std::map<std::string, sdbus::Variant> properties;
    try {
        if (!bus_) bus_ = sdbus::createSystemBusConnection();
        auto device = sdbus::createProxy(*bus_, "org.bluez", devicePath(adapterPath_, address));
        device->callMethod("GetAll").onInterface("org.freedesktop.DBus.Properties").withArguments("org.bluez.Device1").storeResultsTo(properties);
    } catch (const sdbus::Error&) {
        return arriving;
    }
    // As BlueZDevice::nameOrAddress: the alias when the device has a name of its own.
    const auto name = propertyOr<std::string>(properties, "Name", "");
    const auto alias = propertyOr<std::string>(properties, "Alias", "");
    if (!name.empty()) arriving.name = alias.empty() ? name : alias;
    arriving.paired = propertyOr(properties, "Paired", false);
    arriving.deviceClassMajor = (propertyOr<std::uint32_t>(properties, "Class", 0) >> 8) & 0x1F;
    return arriving;
}

}  // namespace morvala::lnx
