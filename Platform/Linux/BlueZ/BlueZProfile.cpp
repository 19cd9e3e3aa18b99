#include "Platform/Linux/BlueZ/BlueZProfile.h"

#include <map>

#include <sdbus-c++/sdbus-c++.h>

#include "Foundation/Log.h"

namespace morvala::lnx {

namespace {
const char* const kProfileInterface = "org.bluez.Profile1";
}  // namespace

BlueZProfile::BlueZProfile(sdbus::IConnection& connection, Dispatch& dispatch, std::string objectPath, std::string uuid,
                           std::string name, std::string recordXml)
    : connection_(connection),
      objectPath_(std::move(objectPath)),
      uuid_(std::move(uuid)),
      name_(std::move(name)),
      recordXml_(std::move(recordXml)),
      object_(sdbus::createObject(connection_, objectPath_)) {
    const std::string recordName = name_;
    Dispatch* queue = &dispatch;
    // bluetoothd calls Release when it lets the profile go (it is shutting down).
    object_->registerMethod("Release").onInterface(kProfileInterface).implementedAs([queue, recordName] {
        queue->mainQueue().async([recordName] { Log::info("bluetoothd released the service record '%@'", recordName); });
    });
    // The profile claims no PSM or channel, so bluetoothd has no connection to hand over; one
    // that comes anyway is closed when its descriptor goes out of scope.
    object_->registerMethod("NewConnection")
        .onInterface(kProfileInterface)
        .implementedAs([](const sdbus::ObjectPath&, const sdbus::UnixFd&, const std::map<std::string, sdbus::Variant>&) {});
    object_->registerMethod("RequestDisconnection").onInterface(kProfileInterface).implementedAs([](const sdbus::ObjectPath&) {});
    object_->finishRegistration();
    registerWithBluetoothd();
}

BlueZProfile::~BlueZProfile() = default;

void BlueZProfile::registerWithBluetoothd() {
    std::map<std::string, sdbus::Variant> options;
    options["Name"] = sdbus::Variant(name_);
    options["Role"] = sdbus::Variant(std::string("server"));
    options["ServiceRecord"] = sdbus::Variant(recordXml_);
    auto manager = sdbus::createProxy(connection_, "org.bluez", "/org/bluez");
    manager->callMethod("RegisterProfile")
        .onInterface("org.bluez.ProfileManager1")
        .withArguments(sdbus::ObjectPath(objectPath_), uuid_, options);
}

}  // namespace morvala::lnx
