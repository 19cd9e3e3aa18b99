/*
 * Keeps three things in agreement: the device list, the selected index with its view, and the
 * selected address in the store. The address is what lasts; the index is found again from it
 * whenever the list changes. Selection changes pass through setSelectionIndex, which shows them
 * and, once loadView has finished, lets selectionDidChange store the address or fall back to the
 * last device. Edits alter the selected Device and then tell the controller, while connecting
 * sends the agent a request with an address.
 */
#include "Preferences/Devices.h"

#include <bit>

#include "Common/Config.h"
#include "Common/ConfigKeys.h"
#include "Common/Device.h"
#include "Common/DevicesController.h"
#include "Common/Interop.h"
#include "Foundation/HotKeyDictionary.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "Platform/Bundle.h"

namespace morvala {
// transformer_ is built from parts_, not from the moved-from argument, so parts_ must stay
// declared before it.
Devices::Devices(Parts parts) : parts_(std::move(parts)), transformer_(parts_.titles) {
    parts_.config.addObserver(*this, keys::kDevices, ObservingOptionNew);
}

Devices::~Devices() { parts_.config.removeObserver(*this, keys::kDevices); }

std::vector<std::shared_ptr<Device>> Devices::devices() const { return parts_.devicesController.devices(); }

void Devices::loadView(DevicesView& view) {
    view_ = &view;
    loadDeviceTypes();
    view_->reloadDevices();

    // While loaded_ is false a selection is not written back, so the stored address survives until
    // it has been looked up here.
    const Value stored = parts_.config.valueForKey(keys::kSelectedDevice);
    if (stored.isString()) {
        Log::info("Restoring selected device '%@'", stored);
        const auto list = devices();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i]->address() != stored.stringValue()) continue;
            selection_ = i;
            break;
        }
    }
    view_->showSelection(selection_);
    loaded_ = true;
    if (!selection_) {
        Log::info("Nothing selected");
        // Now that loaded_ is set, this selects the last device, or clears the stored address when
        // the list is empty.
        setSelectionIndex(std::nullopt);
    }
}

void Devices::loadDeviceTypes() {
    const std::string path = parts_.bundlePath + "/" + kAgentBundleInside;
    std::unique_ptr<Bundle> agent = parts_.openBundle ? parts_.openBundle(path) : nullptr;
    if (!agent) {
        Log::info("Failed to open agent bundle from: %@", path);
        // The type choice then stays as it was, empty on a first load; the rest of the view still
        // loads.
        return;
    }
    Log::info("Loaded Agent bundle from: %@", path);
    auto bytes = agent->contentsOfResource("DeviceTypes", "plist");
    if (!bytes) {
        Log::info("Faield to load DeviceTypes.plist from Agent bundle");
        return;
    }
    const Decoded list = PropertyList::decode(*bytes);
    std::vector<std::string> titles;
    for (const Value& entry : list.value.arrayValue()) {
        const Value title = transformer_.transformedValue(entry[keys::kDeviceType]);
        // A type without a title is left out, as it could not be shown in the choice.
        if (title.isString() && !title.stringValue().empty()) titles.push_back(title.stringValue());
    }
    deviceTypes_ = std::move(titles);
}

void Devices::setSelectionIndex(std::optional<std::size_t> index) {
    // An index past the end counts as none: with three devices, 3 becomes none, and after loading
    // the last device, index 2, is selected instead.
    if (index && *index >= devices().size()) index.reset();
    selection_ = index;
    if (view_) view_->showSelection(selection_);
    if (loaded_) selectionDidChange();
}

// Whenever the list has devices, one of them is selected, and the store knows which.
void Devices::selectionDidChange() {
    const auto list = devices();
    if (selection_) {
        parts_.config.setValue(list[*selection_]->address(), keys::kSelectedDevice);
    } else if (!list.empty()) {
        // Calls back into this method once, now with a valid index, and that second pass stores
        // the address. The view is told of no selection first and of the last device right after.
        setSelectionIndex(list.size() - 1);
    } else {
        parts_.config.setValue(Value(), keys::kSelectedDevice);
    }
}

std::shared_ptr<Device> Devices::selectedDevice() const {
    const auto list = devices();
    // The list is fetched anew and may have shrunk since selection_ was set, so the range is
    // checked again.
    return selection_ && *selection_ < list.size() ? list[*selection_] : nullptr;
}

Value Devices::selectedTypeTitle() const {
    auto device = selectedDevice();
    return device ? transformer_.transformedValue(device->type()) : Value();
}

void Devices::setSelectedTypeTitle(const std::string& title) {
    auto device = selectedDevice();
    if (!device) return;
    device->setType(transformer_.reverseTransformedValue(title).stringValue());
    storeEditedList();
}

Value Devices::selectedHotkey() const {
    auto device = selectedDevice();
    return device ? device->hotkey() : Value();
}

void Devices::setSelectedHotkey(Value hotkey) {
    auto device = selectedDevice();
    if (!device) return;
    // A cleared hot key is stored as an empty dictionary, not as nil.
    device->setHotkey(hotkey.isNil() ? Value::dictionary() : std::move(hotkey));
    storeEditedList();
}

bool Devices::selectedUnicodeEntry() const {
    const auto device = selectedDevice();
    return device && device->unicodeEntry();
}

void Devices::setSelectedUnicodeEntry(bool on) {
    auto device = selectedDevice();
    if (!device || device->unicodeEntry() == on) return;
    device->setUnicodeEntry(on);
    storeEditedList();
}

bool Devices::renameSelectedDevice(const std::string& title) {
    auto device = selectedDevice();
    const auto first = title.find_first_not_of(" \t\r\n");
    if (!device || first == std::string::npos) return false;
    // For "  Pad " the first kept character is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters
    // remain: "Pad".
    const std::string trimmed = title.substr(first, title.find_last_not_of(" \t\r\n") - first + 1);
    // An unchanged name counts as success, but nothing is stored or reloaded.
    if (trimmed == device->title()) return true;
    Log::info("Renaming device '%@' to '%@'", device->address(), trimmed);
    device->setTitle(trimmed);
    storeEditedList();
    // The address is unchanged by a rename, so the same device is selected again after the reload.
    listDidChange();
    return true;
}

void Devices::removeSelectedDevice() {
    auto device = selectedDevice();
    if (!device) return;
    Log::info("Removing device '%@' ('%@')", device->title(), device->address());
    // The stored address still names the removed device, so listDidChange finds no match and the
    // selection falls to the last one left.
    parts_.devicesController.removeObject(device);
    // The store tells only the other program of this program's own writes.
    listDidChange();
}

void Devices::storeEditedList() { parts_.devicesController.objectsDidChange(); }

bool Devices::canRecordShortcut(const Value& shortcut) {
    const auto flags = static_cast<std::uint64_t>(shortcut[hot_key_dictionary::kModifierFlags].integerValue());
    // Bits outside the mask do not count: Shift with one such bit gives 1 and is refused, Shift
    // with Command gives 2 and passes.
    return std::popcount(flags & hot_key_dictionary::kModifierMask) >= 2;
}

// Takes the address from the store, not from selection_, so it does not depend on a loaded view.
void Devices::connectToSelectedDevice() { connectToDevice(parts_.config.valueForKey(keys::kSelectedDevice)); }

void Devices::connectToDevice(const Value& address) {
    if (!address.isString()) {
        Log::info("We dunno which device to connect to");
        return;
    }
    Value request = Value::dictionary();
    request.set("device", address);
    Log::info("Asking Agent to connect to '%@'", address);
    if (interop_request(parts_.interop, "connect", &request) != 0) Log::info("Failed to send CONNECT to Agent: %@", request);
}

void Devices::observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) {
    if (keyPath != keys::kDevices) return Observer::observeValueForKeyPath(keyPath, object, change);
    listDidChange();
}

// Fresh records, or fewer: the selected one is found again by its address.
void Devices::listDidChange() {
    // Read before setSelectionIndex below can overwrite it. With A, B, C and B selected, removing
    // A moves the index from 1 to 0 and B stays selected.
    const Value selected = parts_.config.valueForKey(keys::kSelectedDevice);
    std::optional<std::size_t> index;
    const auto list = devices();
    for (std::size_t i = 0; i < list.size() && selected.isString(); ++i) {
        if (!index && list[i]->address() == selected.stringValue()) index = i;
    }
    // The view gets the new records first, because the index that follows refers to them.
    if (view_) view_->reloadDevices();
    setSelectionIndex(index);
}

}  // namespace morvala
