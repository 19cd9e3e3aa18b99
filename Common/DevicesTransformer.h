#pragma once

#include "Foundation/Value.h"

namespace morvala {

// Turns the stored "Devices" array into Device records and back, keeping the order. Elements
// that are no record (no dictionary, or no "address" string) pass through unchanged both ways,
// so a list edited here never loses entries it cannot show.
class DevicesTransformer {
public:
    static bool allowsReverseTransformation() { return true; }

    // Stored dictionaries to a new array of Device objects; nil gives an empty array.
    Value transformedValue(const Value& value) const;
    // Device objects to a new array of stored dictionaries; nil gives an empty array.
    Value reverseTransformedValue(const Value& value) const;
};

}  // namespace morvala
