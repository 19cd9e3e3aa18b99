#pragma once

#include <string>

#include "Foundation/PropertyList.h"

// The two forms, each read and written by code of its own; PropertyList picks the form.
namespace morvala::PropertyList {

Decoded readXml(const std::string& bytes);
Decoded readBinary(const std::string& bytes);
Encoded writeXml(const Value& value);
Encoded writeBinary(const Value& value);

// Why a plain value has no exact property-list form, or empty when it has one.
std::string scalarError(const Value& value);

}  // namespace morvala::PropertyList
