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

// Property-list files and messages, XML or binary. Reading never recurses on its input and
// counts what it makes against one budget (PropertyListLimits.h); what reads can be written
// back, and what is written reads back equal here and in other readers.
namespace PropertyList {

// Reads XML or binary bytes (told apart by the binary form's "bplist00"). Anything
// undecodable, or anything that could not be written back exactly, is an error.
Decoded decode(const std::string& bytes);
Decoded decode(const Data& bytes);

// Writes an XML property list ("<?xml ...><plist version="1.0">") or a binary one. Values that
// have no exact property-list form (nil, objects, text XML cannot hold, dates that are not whole
// seconds of the years 1 to 9999), or that pass the limits of reading, give an error instead.
struct Encoded {
    std::string bytes;
    std::string error;
    bool ok() const { return error.empty(); }
};
Encoded encodeXML(const Value& value);
Encoded encodeBinary(const Value& value);

}  // namespace PropertyList
}  // namespace morvala
