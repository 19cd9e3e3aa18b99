#include "Foundation/PropertyList.h"

#include "Foundation/PropertyListLimits.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace morvala::PropertyList {

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

enum class Format { kXML, kBinary };

// ---- dates. libplist keeps a date as seconds in a double, but its getter and setter pass whole
// seconds as 32 bits (1933 to 2069) and flip the sign of an earlier date's fraction. A binary
// document of one date carries the double unchanged, so dates cross through one.

constexpr unsigned char kDateMarker = 0x33;  // a date object: 8 bytes of big-endian double follow
constexpr std::size_t kDateAt = 8;           // just after "bplist00"

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z: libplist writes and reads XML dates of
// four-digit years only.
constexpr double kFirstXmlDate = -63113904000.0;
constexpr double kLastXmlDate = 252423993599.0;

bool dateSeconds(plist_t node, double& seconds) {
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    const bool ok = bytes && length > kDateAt + 8 && static_cast<unsigned char>(bytes[kDateAt]) == kDateMarker;
    if (ok) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 8; ++i) bits = bits << 8 | static_cast<unsigned char>(bytes[kDateAt + 1 + i]);
        std::memcpy(&seconds, &bits, sizeof seconds);
    }
    plist_to_bin_free(bytes);
    return ok;
}

plist_t dateNode(double seconds) {
    // "bplist00", the date, a one-entry offset table, and the trailer: one-byte offsets and
    // references, one object, the top one, the table at byte 17.
    unsigned char document[8 + 9 + 1 + 32] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', kDateMarker};
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    for (std::size_t i = 0; i < 8; ++i) document[kDateAt + 1 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    unsigned char* trailer = document + 18;
    document[17] = kDateAt;
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;
    trailer[31] = 17;
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(document), sizeof document, &node);
    return node;
}

// ---- text. XML 1.0 holds tab, line feed, carriage return and the characters from U+0020 on,
// less U+FFFE and U+FFFF; both forms need valid UTF-8 without NUL (libplist writes C strings and
// turns UTF-8 into UTF-16 for binary, stopping at anything invalid).
bool holdsText(const std::string& text, Format format) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (c == 0) return false;
            if (format == Format::kXML && c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
            ++i;
            continue;
        }
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length == 0 || c > 0xF4 || n - i < length) return false;
        std::uint32_t code = c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            code = code << 6 | (s[i + k] & 0x3F);
        }
        const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        if (format == Format::kXML && (code == 0xFFFE || code == 0xFFFF)) return false;
        i += length;
    }
    return true;
}

const char* textError(Format format) {
    return format == Format::kXML ? "A text holds a character that an XML property list cannot hold."
                                  : "A text holds a character that a property list cannot hold.";
}

// ---- values from nodes

Value fromNode(plist_t node, std::size_t depth, std::string& error);

Value arrayFromNode(plist_t node, std::size_t depth, std::string& error) {
    Array out;
    out.reserve(plist_array_get_size(node));
    plist_array_iter it = nullptr;
    plist_array_new_iter(node, &it);
    for (plist_t item = nullptr; error.empty();) {
        plist_array_next_item(node, it, &item);
        if (!item) break;
        out.push_back(fromNode(item, depth + 1, error));
    }
    std::free(it);
    return Value(std::move(out));
}

Value dictionaryFromNode(plist_t node, std::size_t depth, std::string& error) {
    Dictionary out;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    while (error.empty()) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
            std::free(key);
            break;
        }
        out.insert_or_assign(key ? key : "", fromNode(item, depth + 1, error));
        std::free(key);
    }
    std::free(it);
    return Value(std::move(out));
}

Value fromNode(plist_t node, std::size_t depth, std::string& error) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            // Integers that do not fit the signed 64 bits were refused from the bytes, so the top
            // bit here is a sign.
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return Value(static_cast<long long>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            char* s = nullptr;
            plist_get_string_val(node, &s);
            Value v(s ? s : "");
            std::free(s);
            return v;
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            Data data(bytes, bytes + length);
            std::free(bytes);
            return Value(std::move(data));
        }
        case PLIST_DATE: {
            double seconds = 0;
            if (dateSeconds(node, seconds)) return Value(Date{seconds});
            error = "The property list holds a date that could not be read.";
            return {};
        }
        case PLIST_ARRAY:
        case PLIST_DICT:
            if (depth >= kMaxDepth) {
                error = "The property list is nested deeper than 512 levels.";
                return {};
            }
            return plist_get_node_type(node) == PLIST_ARRAY ? arrayFromNode(node, depth, error) : dictionaryFromNode(node, depth, error);
        case PLIST_KEY:
        case PLIST_UID:
        case PLIST_NONE:
        default: error = "The property list holds a value of an unsupported type."; return {};
    }
}

// ---- nodes from values

plist_t toNode(const Value& value, Format format, std::string& error);

template <class Add>
plist_t collectionNode(plist_t node, Add add) {
    if (!add(node)) {
        plist_free(node);
        return nullptr;
    }
    return node;
}

plist_t toNode(const Value& value, Format format, std::string& error) {
    switch (value.type()) {
        case Value::Type::kBoolean: return plist_new_bool(value.boolValue() ? 1 : 0);
        case Value::Type::kInteger: return plist_new_uint(static_cast<std::uint64_t>(value.integerValue()));
        case Value::Type::kReal: return plist_new_real(value.doubleValue());
        case Value::Type::kString:
            if (!holdsText(value.stringValue(), format)) {
                error = textError(format);
                return nullptr;
            }
            return plist_new_string(value.stringValue().c_str());
        case Value::Type::kData: {
            const Data& d = value.dataValue();
            return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
        }
        case Value::Type::kDate: {
            const double s = value.dateValue().seconds;
            if (format == Format::kXML && !(s >= kFirstXmlDate && s <= kLastXmlDate)) {
                error = "A date before the year 1 or after the year 9999 has no XML property-list form.";
                return nullptr;
            }
            return dateNode(s);
        }
        case Value::Type::kArray:
            return collectionNode(plist_new_array(), [&](plist_t node) {
                for (const auto& item : value.arrayValue()) {
                    plist_t child = toNode(item, format, error);
                    if (!child) return false;
                    plist_array_append_item(node, child);
                }
                return true;
            });
        case Value::Type::kDictionary:
            return collectionNode(plist_new_dict(), [&](plist_t node) {
                for (const auto& [key, item] : value.dictionaryValue()) {
                    if (!holdsText(key, format)) {
                        error = textError(format);
                        return false;
                    }
                    plist_t child = toNode(item, format, error);
                    if (!child) return false;
                    plist_dict_set_item(node, key.c_str(), child);
                }
                return true;
            });
        case Value::Type::kNil: error = "A missing value has no property-list form."; return nullptr;
        case Value::Type::kObject: error = "The object " + value.description() + " has no property-list form."; return nullptr;
    }
    return nullptr;
}

template <class Writer, class Freer>
Encoded encodeWith(const Value& value, Format format, Writer write, Freer release) {
    Encoded result;
    PlistPtr root(toNode(value, format, result.error));
    if (!root) return result;
    char* bytes = nullptr;
    std::uint32_t length = 0;
    write(root.get(), &bytes, &length);
    if (!bytes) {
        result.error = "The property list could not be written.";
        return result;
    }
    result.bytes.assign(bytes, length);
    release(bytes);
    return result;
}

}  // namespace

Decoded decode(const std::string& bytes) {
    Decoded result;
    if (bytes.empty()) {
        result.error = "The data is empty.";
        return result;
    }
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        result.error = "The data is too large for a property list.";
        return result;
    }
    const bool binary = plist_is_binary(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    result.error = binary ? binaryLimitError(bytes) : xmlLimitError(bytes);
    if (!result.ok()) return result;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    PlistPtr owner(root);
    if (!root) {
        result.error = "The data is not a property list.";
        return result;
    }
    result.value = fromNode(root, 0, result.error);
    if (!result.ok()) result.value = {};
    return result;
}

Decoded decode(const Data& bytes) { return decode(std::string(bytes.begin(), bytes.end())); }

Encoded encodeXML(const Value& value) { return encodeWith(value, Format::kXML, plist_to_xml, plist_to_xml_free); }
Encoded encodeBinary(const Value& value) { return encodeWith(value, Format::kBinary, plist_to_bin, plist_to_bin_free); }

}  // namespace morvala::PropertyList
