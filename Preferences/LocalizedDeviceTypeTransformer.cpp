/*
 * Device-type keys and titles are converted in both directions through one dictionary, which
 * whichever conversion runs first causes to be loaded.
 */
#include "Preferences/LocalizedDeviceTypeTransformer.h"

#include "Foundation/PropertyList.h"
#include "Platform/Bundle.h"

namespace morvala {

const Value& DeviceTypeTitles::table() {
    if (table_.isDictionary()) return table_;
    if (auto bytes = bundle_.contentsOfResource("DeviceTypeTitles", "plist")) {
        Decoded read = PropertyList::decode(*bytes);
        if (read.ok() && read.value.isDictionary()) table_ = read.value;
    }
    // The function returns a reference, so the fallback must outlive the call. table_ itself stays
    // a non-dictionary, which is what makes the next call read the resource again.
    static const Value empty = Value::dictionary();
    return table_.isDictionary() ? table_ : empty;
}

Value LocalizedDeviceTypeTransformer::transformedValue(const Value& value) const {
    if (!value.isString()) return value;
    Value title = titles_.table()[value.stringValue()];
    return title.isString() ? title : Value();
}

Value LocalizedDeviceTypeTransformer::reverseTransformedValue(const Value& value) const {
    if (!value.isString()) return value;
    for (const auto& [key, title] : titles_.table().dictionaryValue()) {
        if (title.isString() && title.stringValue() == value.stringValue()) return key;
    }
    return kUndefinedType;
}

}  // namespace morvala
