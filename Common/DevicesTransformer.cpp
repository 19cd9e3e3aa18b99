/*
 * Converts between stored dictionaries and Device objects one element at a time, each direction
 * building a new array of the same length, so an index names the same entry on both sides.
 */
#include "Common/DevicesTransformer.h"

#include "Common/ConfigKeys.h"
#include "Common/Device.h"

namespace morvala {

Value DevicesTransformer::transformedValue(const Value& value) const {
    Value devices = Value::array();
    for (const Value& entry : value.arrayValue()) {
        if (entry.isDictionary() && entry[keys::kDeviceAddress].isString()) {
            // Held as a ValueObject, so that object<Device>() below finds the record again.
            devices.append(Value(std::shared_ptr<ValueObject>(Device::withDictionary(entry))));
        } else {
            devices.append(entry);
        }
    }
    return devices;
}

Value DevicesTransformer::reverseTransformedValue(const Value& value) const {
    Value entries = Value::array();
    for (const Value& element : value.arrayValue()) {
        auto device = element.object<Device>();
        entries.append(device ? device->asDictionary() : element);
    }
    return entries;
}

}  // namespace morvala
