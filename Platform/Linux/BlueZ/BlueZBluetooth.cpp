#include "Platform/Linux/BlueZ/BlueZBluetooth.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sdbus-c++/sdbus-c++.h>

#include "Foundation/Log.h"
#include "Platform/Linux/BlueZ/BlueZAddress.h"
#include "Platform/Linux/BlueZ/BlueZArrival.h"
#include "Platform/Linux/BlueZ/BlueZChannelListener.h"
#include "Platform/Linux/BlueZ/BlueZDevice.h"
#include "Platform/Linux/BlueZ/BlueZHostController.h"
#include "Platform/Linux/BlueZ/BlueZMainConf.h"
#include "Platform/Linux/BlueZ/BlueZProfile.h"
#include "Platform/Linux/BlueZ/BlueZServiceRecordXml.h"
#include "Platform/Linux/BlueZ/BlueZStatus.h"
#include "Platform/Linux/Files/FileContents.h"

namespace morvala::lnx {

namespace {

using Properties = std::map<std::string, sdbus::Variant>;
using ManagedObjects = std::map<sdbus::ObjectPath, std::map<std::string, Properties>>;

// Our profiles' own UUIDs, one per published record (bluetoothd's input plugin owns the HID
// UUID); the last group counts the records.
const char* const kProfileUuidFormat = "37656133-bfa2-4b4f-83d9-4ec0d8ff%04x";
const char* const kProfilePathFormat = "/com/vostra/mvk/bluez/record%u";

// Carries no data: callers learn from it only that the handle belongs to a published record.
class PublishedRecord final : public bt::SDPServiceRecord {};

// Attribute 0x0100 is the SDP service name in the record's primary language. When it does not come
// out as a string, the number tells the records apart, as in "Morvala record 2".
std::string recordName(const Value& record, std::size_t number) {
    const Value name = record["0x0100"]["string"];
    return name.isString() ? name.stringValue() : "Morvala record " + std::to_string(number);
}

}  // namespace

// A registration for a PSM whose incoming channels bluetoothd's input plugin takes, until a
// bluetoothd without it lets the agent listen there itself.
class BlueZBluetooth::HeldPortRegistration final : public bt::UserNotification {
public:
    HeldPortRegistration(std::uint16_t heldPsm, ChannelOpenCallback channelCallback)
        : psm(heldPsm), callback(std::move(channelCallback)) {}
    // Covers both phases: the flag makes listenOnHeldPorts() pass over an entry that still waits,
    // and a listener that was obtained meanwhile is unregistered too.
    void unregister() override {
        unregistered = true;
        if (listener) listener->unregister();
    }

    const std::uint16_t psm;
    const ChannelOpenCallback callback;
    // Null while the port is taken; set by listenOnHeldPorts(). This reference keeps the listener
    // alive for as long as the caller keeps the registration.
    std::shared_ptr<BlueZChannelListener> listener;
    bool unregistered = false;
};

// Fetches the whole object tree in one call and returns the first adapter that fits, in the sorted
// order of the map's paths. An empty adapterName accepts the first usable adapter; otherwise it
// may be the last path element ("hci1") or the adapter's address.
std::optional<BlueZAdapter> findBlueZAdapter(sdbus::IConnection& connection, const std::string& adapterName) {
    ManagedObjects objects;
    try {
        auto root = sdbus::createProxy(connection, "org.bluez", "/");
        root->callMethod("GetManagedObjects").onInterface("org.freedesktop.DBus.ObjectManager").storeResultsTo(objects);
    } catch (const sdbus::Error&) {
        return std::nullopt;  // bluetoothd does not run
    }
    for (const auto& [path, interfaces] : objects) {
        auto adapter = interfaces.find("org.bluez.Adapter1");
        if (adapter == interfaces.end()) continue;
        const Properties& properties = adapter->second;
        std::string addressText;
        bool powered = false;
        // A missing property makes at() throw and one of another type makes get() throw; either
        // way this adapter is passed over and the search goes on.
        try {
            addressText = properties.at("Address").get<std::string>();
            powered = properties.at("Powered").get<bool>();
        } catch (const std::exception&) {
            continue;
        }
        const auto address = parseAddress(addressText);
        if (!address) continue;
        const std::string name = path.substr(path.rfind('/') + 1);
        const auto namedAddress = parseAddress(adapterName);
        // Both addresses are brought to the stored form because bdaddr_t is a plain C struct
        // without ==. A name such as "hci0" does not parse, so it can match only by name.
        const bool sameAddress = namedAddress && storedAddress(*namedAddress) == storedAddress(*address);
        if (adapterName.empty() || adapterName == name || sameAddress) return BlueZAdapter{path, *address, powered};
    }
    return std::nullopt;
}

// The lookup for adapter_ uses bus_ and adapterName_, so the class must declare both before it.
// Finding no adapter is not fatal: defaultController() and registerForChannelOpenNotifications()
// look again.
BlueZBluetooth::BlueZBluetooth(Dispatch& dispatch, std::string adapterName)
    : dispatch_(dispatch), adapterName_(std::move(adapterName)), adapter_(findBlueZAdapter(bus_.connection(), adapterName_)) {
    if (!adapter_ && adapterName_.empty()) Log::info("There is no Bluetooth controller: bluetoothd runs without one, or does not run.");
    if (!adapter_ && !adapterName_.empty()) Log::info("There is no Bluetooth controller '%@': bluetoothd does not offer one of that name or address.", adapterName_);
    if (adapter_ && !adapter_->powered) Log::info("The Bluetooth controller is off: switch Bluetooth on in the desktop's Bluetooth settings.");
    // Done even without an adapter, so that a daemon started later is noticed.
    watchBluetoothd();
}

BlueZBluetooth::~BlueZBluetooth() = default;

// Opens a connection of its own, closed on return, so the question can be asked before any
// instance exists. An unreachable system bus counts as no controller.
bool BlueZBluetooth::poweredControllerPresent(const std::string& adapterName) {
    try {
        auto connection = sdbus::createSystemBusConnection();
        auto adapter = findBlueZAdapter(*connection, adapterName);
        return adapter && adapter->powered;
    } catch (const sdbus::Error&) {
        return false;
    }
}

// Asks bluetoothd afresh on each call, so an adapter that appeared, vanished or changed its path
// is noticed. The controller object is kept while the path stays the same, so repeated calls
// return the same one.
std::shared_ptr<bt::HostController> BlueZBluetooth::defaultController() {
    auto found = findBlueZAdapter(bus_.connection(), adapterName_);
    if (!found) {
        controller_.reset();
        return nullptr;
    }
    if (!adapter_ || adapter_->path != found->path) {
        adapter_ = found;
        // Cached devices were made with the old adapter's path and local address. Callers that
        // still hold one keep it; later lookups make new ones.
        devices_.clear();
    }
    if (!controller_ || controller_->adapterPath() != found->path) {
        controller_ = BlueZHostController::make(bus_.connection(), dispatch_, found->path, found->powered);
    }
    return controller_;
}

bt::Status BlueZBluetooth::addServiceDict(const Value& serviceDictionary, bt::ServiceRecordRef& record) {
    const ServiceRecordXml xml = serviceRecordXml(serviceDictionary);
    if (!xml.error.empty()) {
        Log::info("The service record cannot be published: %@.", xml.error);
        return kIOReturnBadArgument;
    }
    // Numbers start at 1, which leaves 0 as an invalid reference. The UUID takes the number in
    // hexadecimal and the path in decimal: the tenth record ends in 000a and has the path
    // /com/vostra/mvk/bluez/record10.
    const auto number = static_cast<unsigned>(profiles_.size() + 1);
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, kProfileUuidFormat, number);
    char path[64];
    std::snprintf(path, sizeof path, kProfilePathFormat, number);
    try {
        // The profile is built before the vector grows, so a throw leaves profiles_ as it was: the
        // next attempt gets the same number, and the caller's record is not written.
        profiles_.push_back(std::make_unique<BlueZProfile>(bus_.connection(), dispatch_, path, uuid, recordName(serviceDictionary, number),
                                                           xml.xml));
    } catch (const sdbus::Error& error) {
        Log::info("bluetoothd did not take the service record: %@.", error.getMessage());
        return kIOReturnNotReady;
    }
    // bluetoothd assigns the SDP handle per adapter and does not tell it; the reference is ours.
    record = number;
    return bt::kSuccess;
}

std::shared_ptr<bt::SDPServiceRecord> BlueZBluetooth::serviceRecordWithRef(bt::ServiceRecordRef record) {
    // Valid references run from 1 to the number of profiles, as addServiceDict() gave them out.
    if (record == 0 || record > profiles_.size()) return nullptr;
    return std::make_shared<PublishedRecord>();
}

// The direction is ignored, since a listener only ever sees incoming channels. A null result means
// that nothing was registered; a port held by bluetoothd still yields a registration, which starts
// to work later.
std::shared_ptr<bt::UserNotification> BlueZBluetooth::registerForChannelOpenNotifications(ChannelOpenCallback callback, std::uint16_t psm,
                                                                                          bt::ChannelDirection) {
    if (!adapter_) adapter_ = findBlueZAdapter(bus_.connection(), adapterName_);
    if (!adapter_) {
        Log::info("Cannot listen for HID channels on PSM 0x%x: there is no Bluetooth controller.", psm);
        return nullptr;
    }
    // The callback is passed as a copy, because the branch for a held port below still needs it.
    if (auto listener = listen(psm, callback)) return listener;
    // Read at once: logging or any other library call in between could overwrite errno.
    const int error = errno;
    if (error == EADDRINUSE) {
        // bluetoothd's input plugin listens on the HID PSMs of every adapter's own address.
        if (!portsHeldReported_) {
            // Keeps the message to one line when both the control and the interrupt PSM are taken;
            // listenOnHeldPorts() clears the flag once no port is waiting.
            portsHeldReported_ = true;
            Log::info("bluetoothd's input plugin holds the HID ports, so hosts cannot connect to this keyboard by themselves until \"Let devices connect to this keyboard by themselves\" is switched on in Morvala Preferences (General); connecting from the menu still works.");
        }
        // The caller owns the registration and heldPorts_ has only a weak reference, so dropping
        // it is enough to end the retries.
        auto held = std::make_shared<HeldPortRegistration>(psm, std::move(callback));
        heldPorts_.push_back(held);
        return held;
    }
    if (error == EACCES || error == EPERM) {
        // Remembered for setupObstacles(). Unlike a held port, this PSM is not queued for another
        // try.
        bindDenied_ = true;
        Log::info("Cannot listen for HID channels on PSM 0x%x: the agent lacks the CAP_NET_BIND_SERVICE capability; give it with setcap as the README's Bluetooth section says.", psm);
        return nullptr;
    }
    Log::info("Cannot listen for HID channels on PSM 0x%x: %@.", psm, std::string(std::strerror(error)));
    return nullptr;
}

std::shared_ptr<BlueZChannelListener> BlueZBluetooth::listen(std::uint16_t psm, ChannelOpenCallback callback) {
    auto arrival = std::make_shared<BlueZArrival>(adapter_->path);
    BlueZChannelListener::Screening screening{screen_, [arrival](const bdaddr_t& address, std::uint16_t p) { return arrival->of(address, p); }};
    return BlueZChannelListener::listen(dispatch_, adapter_->address, psm, std::move(callback),
                                        [this](const bdaddr_t& address) { return device(address); }, std::move(screening));
}

// A bluetoothd started without its input plugin leaves the HID PSMs to the agent.
void BlueZBluetooth::listenOnHeldPorts() {
    if (heldPorts_.empty() || !adapter_) return;
    std::vector<std::weak_ptr<HeldPortRegistration>> stillHeld;
    for (const auto& weak : heldPorts_) {
        auto held = weak.lock();
        // Entries whose owner has let go or unregistered drop out here, since only failed attempts
        // are copied to stillHeld.
        if (!held || held->unregistered) continue;
        held->listener = listen(held->psm, held->callback);
        if (!held->listener) stillHeld.push_back(held);
    }
    heldPorts_ = std::move(stillHeld);
    // If PSM 0x11 could be opened but 0x13 is still taken, one entry remains: the obstacle stands
    // and the message waits for a later start of bluetoothd.
    if (!heldPorts_.empty()) return;
    portsHeldReported_ = false;
    Log::info("bluetoothd let go of the HID ports: hosts can connect to this keyboard by themselves.");
}

std::vector<bt::SetupObstacle> BlueZBluetooth::setupObstacles() const {
    std::vector<bt::SetupObstacle> obstacles;
    if (!heldPorts_.empty()) obstacles.push_back(bt::SetupObstacle::InputPluginHoldsPorts);
    // bluetoothd reads main.conf when it starts; readable by everyone.
    const auto mainConf = contentsOfFile(std::string(kMainConfPath));
    // A file that cannot be read is judged like an empty one, and any setting other than Off
    // counts as an obstacle.
    if (deviceIdSetting(mainConf.value_or("")) != DeviceIdSetting::Off) obstacles.push_back(bt::SetupObstacle::DeviceIdRecordOn);
    if (bindDenied_) obstacles.push_back(bt::SetupObstacle::MissingBindCapability);
    // controller_ is null until defaultController() has made it, so this obstacle cannot show up
    // earlier.
    if (controller_ && controller_->lacksAdminCapability()) obstacles.push_back(bt::SetupObstacle::MissingAdminCapability);
    return obstacles;
}

std::shared_ptr<bt::RemoteDevice> BlueZBluetooth::deviceWithAddressString(const std::string& address) {
    const auto parsed = parseAddress(address);
    if (!parsed) {
        // No such device: a stand-in for the all-zero address would be connected to.
        Log::info("'%@' is no Bluetooth address.", address);
        return nullptr;
    }
    return device(*parsed);
}

void BlueZBluetooth::setChannelScreen(ChannelScreen screen) { screen_->set(std::move(screen)); }

// The stored spelling is the key, so "00:1B:DC:0A:0B:0C" and "00-1b-dc-0a-0b-0c" lead to one
// object.
std::shared_ptr<BlueZDevice> BlueZBluetooth::device(const bdaddr_t& address) {
    const std::string key = storedAddress(address);
    auto known = devices_.find(key);
    if (known != devices_.end()) return known->second;
    // Without an adapter the device is still made, with the zero address that BlueZ reads as any
    // local adapter and with the path of hci0, the kernel's name for its first controller.
    const bdaddr_t local = adapter_ ? adapter_->address : bdaddr_t{};
    const std::string adapterPath = adapter_ ? adapter_->path : "/org/bluez/hci0";
    auto made = BlueZDevice::make(bus_.connection(), dispatch_, adapterPath, local, address);
    devices_.emplace(key, made);
    return made;
}

// bluetoothd forgets every profile when it stops; when it is back, the records go back too.
void BlueZBluetooth::watchBluetoothd() {
    Dispatch* dispatch = &dispatch_;
    const std::string rule =
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.bluez'";
    try {
        // The match stays in force only while the returned slot is kept, hence the member.
        bluetoothdWatch_ = bus_.connection().addMatch(rule, [this, dispatch](sdbus::Message& message) {
            std::string name, oldOwner, newOwner;
            try {
                message >> name >> oldOwner >> newOwner;
            } catch (const sdbus::Error&) {
                return;
            }
            // An empty new owner means that the name was given up: bluetoothd stopped, and there
            // is nothing to register with yet.
            if (newOwner.empty()) return;
            // Moves the work off the bus callback to the main queue, where the channel callbacks
            // run as well.
            dispatch->mainQueue().async([this] { bluetoothdStarted(); });
        });
    } catch (const sdbus::Error& error) {
        // Everything else keeps working, but the records do not return after a restart of
        // bluetoothd.
        Log::info("Unable to watch bluetoothd: %@", error.getMessage());
    }
}

void BlueZBluetooth::bluetoothdStarted() {
    listenOnHeldPorts();
    for (const auto& profile : profiles_) {
        // Each profile has its own try, so one refusal does not keep the remaining records from
        // being published.
        try {
            profile->registerWithBluetoothd();
        } catch (const sdbus::Error& error) {
            Log::info("bluetoothd did not take the service record again: %@.", error.getMessage());
        }
    }
}

}  // namespace morvala::lnx
