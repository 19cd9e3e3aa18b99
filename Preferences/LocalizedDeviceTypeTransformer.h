#pragma once

#include <string>

#include "Foundation/Value.h"

namespace morvala {

class Bundle;

// The program's table from device-type key to its title, "DeviceTypeTitles.plist": read on first
// use and kept; a missing or unreadable file acts as an empty table and is looked for again on
// the next use.
class DeviceTypeTitles {
public:
    explicit DeviceTypeTitles(const Bundle& bundle) : bundle_(bundle) {}
    const Value& table();

private:
    const Bundle& bundle_;
    Value table_;
};

// Shows a device-type key as its title and turns a chosen title back into its key.
class LocalizedDeviceTypeTransformer {
public:
    static constexpr const char* kUndefinedType = "undefined";
    static bool allowsReverseTransformation() { return true; }

    explicit LocalizedDeviceTypeTransformer(DeviceTypeTitles& titles) : titles_(titles) {}

    // A key's title, nil when it has none; values that are no string come back unchanged.
    Value transformedValue(const Value& value) const;
    // The first key whose title is the string, "undefined" when none; values that are no string
    // come back unchanged.
    Value reverseTransformedValue(const Value& value) const;

private:
    DeviceTypeTitles& titles_;
};

}  // namespace morvala
