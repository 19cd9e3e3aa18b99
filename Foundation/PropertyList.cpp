#include "Foundation/PropertyList.h"

#include "Foundation/BinaryPropertyListSharing.h"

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

Value fromNode(plist_t node, std::string& error) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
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
            std::int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return Value(Date{sec + usec / 1e6});
        }
        case PLIST_ARRAY: {
            Array out;
            const std::uint32_t n = plist_array_get_size(node);
            out.reserve(n);
            for (std::uint32_t i = 0; i < n && error.empty(); ++i) out.push_back(fromNode(plist_array_get_item(node, i), error));
            return Value(std::move(out));
        }
        case PLIST_DICT: {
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
                out[key ? key : ""] = fromNode(item, error);
                std::free(key);
            }
            std::free(it);
            return Value(std::move(out));
        }
        case PLIST_KEY:
        case PLIST_UID:
        case PLIST_NONE:
        default: error = "The property list holds a value of an unsupported type."; return {};
    }
}

plist_t toNode(const Value& value, std::string& error) {
    switch (value.type()) {
        case Value::Type::kBoolean: return plist_new_bool(value.boolValue() ? 1 : 0);
        case Value::Type::kInteger: return plist_new_uint(static_cast<std::uint64_t>(value.integerValue()));
        case Value::Type::kReal: return plist_new_real(value.doubleValue());
        case Value::Type::kString: return plist_new_string(value.stringValue().c_str());
        case Value::Type::kData: {
            const Data& d = value.dataValue();
            return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
        }
        case Value::Type::kDate: {
            const double s = value.dateValue().seconds;
            const double whole = std::floor(s);
            return plist_new_date(static_cast<std::int32_t>(whole), static_cast<std::int32_t>(std::lround((s - whole) * 1e6)));
        }
        case Value::Type::kArray: {
            plist_t node = plist_new_array();
            for (const auto& item : value.arrayValue()) {
                plist_t child = toNode(item, error);
                if (!child) {
                    plist_free(node);
                    return nullptr;
                }
                plist_array_append_item(node, child);
            }
            return node;
        }
        case Value::Type::kDictionary: {
            plist_t node = plist_new_dict();
            for (const auto& [key, item] : value.dictionaryValue()) {
                plist_t child = toNode(item, error);
                if (!child) {
                    plist_free(node);
                    return nullptr;
                }
                plist_dict_set_item(node, key.c_str(), child);
            }
            return node;
        }
        case Value::Type::kNil: error = "A missing value has no property-list form."; return nullptr;
        case Value::Type::kObject: error = "The object " + value.description() + " has no property-list form."; return nullptr;
    }
    return nullptr;
}

// libplist's string and key getters abort the program when the text holds a NUL character, so
// such documents are refused before any value is read. In XML only a raw NUL byte makes one
// (libplist refuses "&#0;"); a binary document can carry one inside a UTF-16 string, which shows
// once the tree is written out as XML.
bool holdsNulCharacter(const std::string& bytes, plist_t root) {
    if (!plist_is_binary(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) return bytes.find('\0') != std::string::npos;
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    const bool found = !xml || std::memchr(xml, '\0', length) != nullptr;
    plist_to_xml_free(xml);
    return found;
}

template <class Writer, class Freer>
Encoded encodeWith(const Value& value, Writer write, Freer release) {
    Encoded result;
    PlistPtr root(toNode(value, result.error));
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
    if (sharesCollection(bytes)) {
        result.error = "The property list refers to one collection from several places.";
        return result;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    PlistPtr owner(root);
    if (!root) {
        result.error = "The data is not a property list.";
        return result;
    }
    if (holdsNulCharacter(bytes, root)) {
        result.error = "The property list holds text with a NUL character.";
        return result;
    }
    result.value = fromNode(root, result.error);
    if (!result.ok()) result.value = {};
    return result;
}

Decoded decode(const Data& bytes) { return decode(std::string(bytes.begin(), bytes.end())); }

Encoded encodeXML(const Value& value) { return encodeWith(value, plist_to_xml, plist_to_xml_free); }
Encoded encodeBinary(const Value& value) { return encodeWith(value, plist_to_bin, plist_to_bin_free); }

}  // namespace morvala::PropertyList
