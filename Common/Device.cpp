/*
 * Turns stored device dictionaries into live records and back. The string and hot-key accessors go
 * through two helpers that hold a field's mutex for one copy or one assignment, so a record read
 * field by field may mix values from before and after another thread's change.
 */
#include "Common/Device.h"

#include "Common/ConfigKeys.h"

namespace morvala {

namespace {

// The result is copied before the guard unlocks, so the caller never holds a reference to a field
// that another thread may assign.
template <class T>
T locked(std::mutex& mutex, const T& field) {
    std::lock_guard lock(mutex);
    return field;
}

template <class T>
void assign(std::mutex& mutex, T& field, T value) {
    std::lock_guard lock(mutex);
    field = std::move(value);
}

}  // namespace

std::shared_ptr<Device> Device::withDictionary(const Value& dictionary) {
    auto record = std::make_shared<Device>();
    // Values of the wrong kind read as missing: the typed fields cannot hold them.
    record->setAddress(dictionary[keys::kDeviceAddress].stringValue());
    record->setTitle(dictionary[keys::kDeviceTitle].stringValue());
    const Value hotkey = dictionary[keys::kDeviceHotkey];
    // A hot key of another kind leaves the record's at nil, whereas device() starts with an empty
    // dictionary; asDictionary writes both as empty.
    if (hotkey.isDictionary()) record->setHotkey(hotkey.copy());
    record->setType(dictionary[keys::kDeviceType].stringValue());
    if (record->type().empty()) record->setType("Unidentified");
    const Value unicodeEntry = dictionary[keys::kDeviceUnicodeEntry];
    record->setUnicodeEntry(unicodeEntry.isNumber() && unicodeEntry.boolValue());
    return record;
}

std::shared_ptr<Device> Device::device() {
    auto record = std::make_shared<Device>();
    record->setHotkey(Value::dictionary());
    return record;
}

Value Device::asDictionary() const {
    // The address is read once, so the stored address and a title that falls back to it agree even
    // if another thread sets the address meanwhile.
    const std::string address = this->address();
    const std::string title = this->title();
    const Value hotkey = this->hotkey();
    Value dictionary = Value::dictionary();
    dictionary.set(keys::kDeviceAddress, address);
    dictionary.set(keys::kDeviceType, type());
    // A snapshot: later edits of the record's hot-key dictionary must go through a new write.
    dictionary.set(keys::kDeviceHotkey, hotkey.isDictionary() ? hotkey.copy() : Value::dictionary());
    dictionary.set(keys::kDeviceTitle, title.empty() ? address : title);
    if (unicodeEntry()) dictionary.set(keys::kDeviceUnicodeEntry, true);
    return dictionary;
}

std::string Device::address() const { return locked(addressMutex_, address_); }
void Device::setAddress(std::string address) { assign(addressMutex_, address_, std::move(address)); }
std::string Device::title() const { return locked(titleMutex_, title_); }
void Device::setTitle(std::string title) { assign(titleMutex_, title_, std::move(title)); }
std::string Device::type() const { return locked(typeMutex_, type_); }
void Device::setType(std::string type) { assign(typeMutex_, type_, std::move(type)); }
// The lock covers the handle, not edits made inside the shared dictionary.
Value Device::hotkey() const { return locked(hotkeyMutex_, hotkey_); }
void Device::setHotkey(Value hotkey) { assign(hotkeyMutex_, hotkey_, std::move(hotkey)); }

std::string Device::description() const { return "<Device: " + address() + " '" + title() + "' " + type() + ">"; }

}  // namespace morvala
