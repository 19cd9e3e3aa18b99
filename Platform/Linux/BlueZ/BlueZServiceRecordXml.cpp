/*
 * Converts a dictionary of SDP attributes into record XML. serviceRecordXml orders the attributes
 * by ID and calls element for each; element chooses the output by type name and recurses through
 * sequenceElement for nested lists. The helpers append to one shared string, with a tab more of
 * indent at each level. Input that does not fit raises BadRecord, which the public function turns
 * into an error text, dropping the XML built so far.
 */
#include "Platform/Linux/BlueZ/BlueZServiceRecordXml.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>

namespace morvala::lnx {

namespace {

// Its message ends up in ServiceRecordXml::error, so it should make sense to whoever wrote the
// record. Exceptions of other types are not caught by serviceRecordXml.
struct BadRecord : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The limits are signed 64-bit like the incoming integers, which is why uint64 ends at the int64
// maximum here.
struct IntegerType {
    const char* element;  // bluetoothd's element name
    std::int64_t min;
    std::int64_t max;
    int hexDigits;  // 0: written in decimal (signed types)
};

const std::map<std::string, IntegerType>& integerTypes() {
    // Built once, on the first call. uuid16 and uuid32 share the element name "uuid", so only the
    // number of digits tells the two apart in the XML.
    static const std::map<std::string, IntegerType> types = {
        {"uint8", {"uint8", 0, 0xFF, 2}},
        {"uint16", {"uint16", 0, 0xFFFF, 4}},
        {"uint32", {"uint32", 0, 0xFFFFFFFF, 8}},
        {"uint64", {"uint64", 0, std::numeric_limits<std::int64_t>::max(), 16}},
        {"int8", {"int8", -0x80, 0x7F, 0}},
        {"int16", {"int16", -0x8000, 0x7FFF, 0}},
        {"int32", {"int32", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 0}},
        {"int64", {"int64", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 0}},
        {"uuid16", {"uuid", 0, 0xFFFF, 4}},
        {"uuid32", {"uuid", 0, 0xFFFFFFFF, 8}},
    };
    return types;
}

std::string escaped(const std::string& text) {
    std::string out;
    // Each input character is looked at once, so the '&' of an inserted entity is not escaped
    // again. An apostrophe can stay, as the attribute values are written in double quotes.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string hex(const std::uint8_t* bytes, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        // High half first: the byte 0x1F becomes "1f".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

// The parser reads a 128-bit UUID only in its 36-character dashed form.
bool isUuid128(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The dashes follow groups of 8, 4, 4 and 4 digits, which leaves 12 at the end. The cast
        // below is needed because isxdigit is undefined for negative char values.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// XML attribute values cannot carry most control characters; such text goes hex-encoded.
bool isPlainText(const std::string& text) {
    // The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 text, do not compare
    // as less than 0x20.
    for (unsigned char c : text) {
        if (c < 0x20) return false;
    }
    return true;
}

// Declared ahead because sequenceElement and element call each other.
void element(const Value& dataElement, const std::string& indent, std::string& out);

void integerElement(const std::string& type, const IntegerType& format, const Value& value, const std::string& indent,
                    std::string& out) {
    if (value.type() != Value::Type::kInteger) throw BadRecord(type + " needs an integer");
    const std::int64_t n = value.integerValue();
    // Checked before formatting, since the width in the format only pads and would not cut a value
    // that is too large.
    if (n < format.min || n > format.max) throw BadRecord(type + " value " + std::to_string(n) + " is out of range");
    // The longest results are 18 characters in hexadecimal and 20 for the int64 minimum, plus the
    // null.
    char text[32];
    if (format.hexDigits > 0) {
        // Pads to the full width of the type: a uint16 of 1 is written as 0x0001. The cast loses
        // nothing, because the types written in hexadecimal have a minimum of 0.
        std::snprintf(text, sizeof text, "0x%0*" PRIx64, format.hexDigits, static_cast<std::uint64_t>(n));
    } else {
        std::snprintf(text, sizeof text, "%" PRId64, n);
    }
    out += indent + "<" + format.element + " value=\"" + text + "\" />\n";
}

// `tag` is the XML name, so errors about an "alternative" entry say "alternate". An empty array
// gives an opening and a closing tag with nothing between them.
void sequenceElement(const char* tag, const Value& items, const std::string& indent, std::string& out) {
    if (!items.isArray()) throw BadRecord(std::string(tag) + " needs an array");
    out += indent + "<" + tag + ">\n";
    for (const Value& item : items.arrayValue()) element(item, indent + "\t", out);
    out += indent + "</" + tag + ">\n";
}

void textElement(const std::string& text, const std::string& indent, std::string& out) {
    if (isPlainText(text)) {
        out += indent + "<text value=\"" + escaped(text) + "\" />\n";
        return;
    }
    // A single control character sends the whole text as hexadecimal: "a\nb" becomes 610a62.
    out += indent + "<text encoding=\"hex\" value=\"" + hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) + "\" />\n";
}

void element(const Value& dataElement, const std::string& indent, std::string& out) {
    // Exactly one entry, because its key is the type and its value the content, as in {"uint16":
    // 1}. With none or several there would be no single type to go by.
    if (!dataElement.isDictionary() || dataElement.count() != 1) throw BadRecord("a data element is a dictionary with one entry");
    const auto& [type, value] = *dataElement.dictionaryValue().begin();
    // The table covers the integer types and the short UUIDs; the branches below handle the rest.
    if (auto integer = integerTypes().find(type); integer != integerTypes().end()) {
        integerElement(type, integer->second, value, indent, out);
    } else if (type == "uuid128") {
        if (!value.isString() || !isUuid128(value.stringValue())) throw BadRecord("uuid128 needs a string xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx");
        out += indent + "<uuid value=\"" + value.stringValue() + "\" />\n";
    } else if (type == "string") {
        if (!value.isString()) throw BadRecord("string needs a string");
        textElement(value.stringValue(), indent, out);
    } else if (type == "url") {
        // Unlike a string, a URL has no hexadecimal form to fall back on here, so control
        // characters are refused.
        if (!value.isString() || !isPlainText(value.stringValue())) throw BadRecord("url needs a string without control characters");
        out += indent + "<url value=\"" + escaped(value.stringValue()) + "\" />\n";
    } else if (type == "bytes") {
        if (!value.isData()) throw BadRecord("bytes needs data");
        out += indent + "<text encoding=\"hex\" value=\"" + hex(value.dataValue().data(), value.dataValue().size()) + "\" />\n";
    } else if (type == "bool") {
        if (value.type() != Value::Type::kBoolean) throw BadRecord("bool needs a boolean");
        out += indent + "<boolean value=\"" + (value.boolValue() ? "true" : "false") + "\" />\n";
    } else if (type == "sequence") {
        sequenceElement("sequence", value, indent, out);
    } else if (type == "alternative") {
        sequenceElement("alternate", value, indent, out);
    } else {
        throw BadRecord("unknown data element type '" + type + "'");
    }
}

// Takes "0x" with one to four characters after it, so the result fits in 16 bits.
std::uint16_t attributeId(const std::string& key) {
    const bool hexForm = key.size() > 2 && key.size() <= 6 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X');
    std::size_t used = 0;
    unsigned long id = 0;
    if (hexForm) {
        try {
            id = std::stoul(key.substr(2), &used, 16);
        } catch (const std::exception&) {
            used = 0;
        }
    }
    // stoul stops at the first character it cannot use, so `used` must cover everything after
    // "0x": "0x1g" uses 1 of 2 and is refused. A failed conversion sets `used` to 0 and ends in
    // the same message.
    if (!hexForm || used != key.size() - 2) throw BadRecord("attribute ID '" + key + "' is not a hexadecimal number of up to four digits");
    if (id == 0) throw BadRecord("the record handle (0x0000) is assigned when the record is published");
    return static_cast<std::uint16_t>(id);
}

}  // namespace

ServiceRecordXml serviceRecordXml(const Value& serviceDictionary) {
    if (!serviceDictionary.isDictionary() || serviceDictionary.count() == 0) return {"", "the record is not a dictionary of attributes"};
    // bluetoothd keeps attributes in the order they come; SDP wants them by ascending ID.
    std::map<std::uint16_t, const Value*> attributes;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<record>\n";
    try {
        for (const auto& [key, value] : serviceDictionary.dictionaryValue()) {
            // Different keys can name the same ID, such as "0x1" and "0x0001", so the check is on
            // the number. The map holds pointers to the caller's values, not copies.
            if (!attributes.emplace(attributeId(key), &value).second) throw BadRecord("attribute ID '" + key + "' appears twice");
        }
        for (const auto& [id, value] : attributes) {
            char idText[8];
            std::snprintf(idText, sizeof idText, "0x%04x", id);
            out += std::string("\t<attribute id=\"") + idText + "\">\n";
            try {
                element(*value, "\t\t", out);
            } catch (const BadRecord& bad) {
                // Adds the attribute to the message and throws on to the outer handler, giving for
                // example "attribute 0x0001: uint16 value 70000 is out of range".
                throw BadRecord(std::string("attribute ") + idText + ": " + bad.what());
            }
            out += "\t</attribute>\n";
        }
    } catch (const BadRecord& bad) {
        // The partly built XML is dropped, so a caller gets either a complete record or an error.
        return {"", bad.what()};
    }
    out += "</record>\n";
    return {out, ""};
}

}  // namespace morvala::lnx
