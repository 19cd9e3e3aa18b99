#pragma once

#include <string>

#include "Foundation/Value.h"

namespace morvala {

// The outcome of decoding bytes: a value, or a plain-sentence error and no value.
struct Decoded {
    Value value;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Property-list files and messages, XML or binary, through libplist.
namespace PropertyList {

// Reads XML or binary bytes (detected from the bytes). Anything undecodable is an error.
Decoded decode(const std::string& bytes);
Decoded decode(const Data& bytes);

// Writes an XML property list ("<?xml ...><plist version="1.0">"). Values that have no
// property-list form (nil, objects, either one inside a container) give an error instead.
struct Encoded {
    std::string bytes;
    std::string error;
    bool ok() const { return error.empty(); }
};
Encoded encodeXML(const Value& value);
Encoded encodeBinary(const Value& value);

}  // namespace PropertyList
}  // namespace morvala
