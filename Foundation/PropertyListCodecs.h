#pragma once

#include <string>
#include <string_view>

#include "Foundation/PropertyList.h"

// The two forms, each read and written by code of its own; PropertyList picks the form.
namespace morvala::PropertyList {

Decoded readXml(std::string_view bytes);
Decoded readBinary(std::string_view bytes);
Encoded writeXml(const Value& value);
Encoded writeBinary(const Value& value);

// Why a plain value has no exact property-list form, or empty when it has one.
std::string scalarError(const Value& value);

}  // namespace morvala::PropertyList
