#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvala::lnx {

// bluetoothd's /etc/bluetooth/main.conf as far as its own Device ID record goes: the key
// "DeviceID" of the [General] section, read as GLib's key-file parser reads it (the last
// assignment in any [General] group wins; "false" in any case switches the record off).

inline constexpr std::string_view kMainConfPath = "/etc/bluetooth/main.conf";
inline constexpr std::string_view kDeviceIdOffLine = "DeviceID = false";

// Default: not set, so bluetoothd publishes its own record (vendor 1d6b, product 0246).
enum class DeviceIdSetting { Default, Off, Other };
DeviceIdSetting deviceIdSetting(std::string_view mainConf);

// What switching the record off changed, so that it can be put back byte for byte.
struct DeviceIdChange {
    enum class Kind {
        None,          // it was off already
        Replaced,      // an active DeviceID line became ours; `originalLine` is the line as it was
        Added,         // our line was added to the [General] section
        AddedSection,  // there was no [General] section: it and our line were put in front
    };
    Kind kind = Kind::None;
    std::string originalLine;  // without its line feed
};

struct DeviceIdEdit {
    std::string text;
    DeviceIdChange change;
};

// Changes one line, or adds one (after a commented "#DeviceID" line where there is one).
DeviceIdEdit switchDeviceIdOff(std::string_view mainConf);
// The text as it was before `change`; nothing when our line is no longer there as we wrote it.
std::optional<std::string> restoreDeviceId(std::string_view mainConf, const DeviceIdChange& change);

}  // namespace morvala::lnx
