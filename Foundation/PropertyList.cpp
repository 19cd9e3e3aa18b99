#include "Foundation/PropertyList.h"

#include "Foundation/PropertyListCodecs.h"
#include "Foundation/PropertyListForms.h"
#include "Foundation/PropertyListLimits.h"

namespace morvala::PropertyList {

std::string scalarError(const Value& value) {
    switch (value.type()) {
        case Value::Type::kString:
            return isXmlText(value.stringValue()) ? "" : "A text holds a character that an XML property list cannot hold.";
        case Value::Type::kDate:
            // The check is on the seconds themselves, so a date with a fraction is refused and not
            // rounded.
            return isExactDate(value.dateValue().seconds)
                       ? ""
                       : "A date that is not a whole second of the years 1 to 9999 has no exact property-list form.";
        case Value::Type::kNil: return "A missing value has no property-list form.";
        case Value::Type::kObject: return "The object " + value.description() + " has no property-list form.";
        case Value::Type::kBoolean:
        case Value::Type::kInteger:
        case Value::Type::kReal:
        case Value::Type::kData:
        case Value::Type::kArray:
        case Value::Type::kDictionary: return "";
    }
    return "";
}

namespace {

Decoded decodeBytes(std::string_view bytes) {
    if (bytes.empty()) return {{}, "The data is empty."};
    if (bytes.size() > kMaxDocumentSize) return {{}, "The data is larger than 4 MiB."};
    Decoded decoded = bytes.substr(0, 8) == "bplist00" ? readBinary(bytes) : readXml(bytes);
    if (!decoded.ok()) decoded.value = {};
    return decoded;
}

}  // namespace

Decoded decode(const std::string& bytes) { return decodeBytes(bytes); }
// Read where they lie: a message's bytes are not copied into a string first.
Decoded decode(const Data& bytes) { return decodeBytes({reinterpret_cast<const char*>(bytes.data()), bytes.size()}); }

Encoded encodeXML(const Value& value) { return writeXml(value); }
Encoded encodeBinary(const Value& value) { return writeBinary(value); }

}  // namespace morvala::PropertyList
