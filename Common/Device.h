#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "Foundation/Value.h"

namespace morvala {

// One known remote device: Bluetooth address, title, device type and the key combination of its
// global hot key. Records are shared by reference and have no equality of their own; code that
// must find a device again compares addresses. Each property is read and written whole under
// its own lock, so single accesses are safe from any thread.
class Device final : public ValueObject {
public:
    // A record from a stored device dictionary ("address", "title", "type", "hotkey"). Missing
    // keys stay unset, except "type", which reads as "Unidentified". The hot-key dictionary is a
    // copy, so editing it leaves the stored dictionary alone.
    static std::shared_ptr<Device> withDictionary(const Value& dictionary);
    // A blank record with an empty hot-key dictionary, for the caller to fill.
    static std::shared_ptr<Device> device();

    // The stored form: exactly "address", "type", "hotkey" (empty when none) and "title" (the
    // address when the title is empty), and "UnicodeEntry" only when it is on, so that records
    // without it read and write as before.
    Value asDictionary() const;

    std::string address() const;
    void setAddress(std::string address);
    std::string title() const;
    void setTitle(std::string title);
    std::string type() const;
    void setType(std::string type);
    // The hot-key dictionary itself, shared with whoever set it; nil when the record has none.
    Value hotkey() const;
    void setHotkey(Value hotkey);
    // Characters the layout cannot type go to the device as Unicode entry (Control+Shift+U, the
    // hexadecimal code, Space), which Linux and ChromeOS hosts understand; off unless chosen.
    bool unicodeEntry() const { return unicodeEntry_; }
    void setUnicodeEntry(bool on) { unicodeEntry_ = on; }

    std::string description() const override;

private:
    mutable std::mutex addressMutex_;
    std::string address_;
    mutable std::mutex titleMutex_;
    std::string title_;
    mutable std::mutex typeMutex_;
    std::string type_;
    mutable std::mutex hotkeyMutex_;
    Value hotkey_;
    std::atomic<bool> unicodeEntry_{false};
};

}  // namespace morvala
