// For the comparison with Python's plistlib: reads each file given and prints one JSON line per
// file with what our reader made of it (a form of the value both sides can print alike, or the
// refusal) and our XML form of that value, which other readers must read back equal.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Foundation/PropertyList.h"

namespace {

using namespace morvala;

void appendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string hex(const std::uint8_t* bytes, std::size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// {"kind": ...}: reals as their eight bytes, big-endian (every NaN as "nan"), dates as whole
// seconds, data in hexadecimal. Our own values, at most 512 deep: recursion is fine here.
void appendCanonical(std::string& out, const Value& v) {
    switch (v.type()) {
        case Value::Type::kBoolean: out += v.boolValue() ? "{\"bool\":true}" : "{\"bool\":false}"; return;
        case Value::Type::kInteger: out += "{\"integer\":\"" + std::to_string(v.integerValue()) + "\"}"; return;
        case Value::Type::kReal: {
            const double d = v.doubleValue();
            std::uint8_t bytes[8];
            std::uint64_t bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
            out += "{\"real\":\"" + (std::isnan(d) ? std::string("nan") : hex(bytes, 8)) + "\"}";
            return;
        }
        case Value::Type::kDate: {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.0f", v.dateValue().seconds);
            out += std::string("{\"date\":\"") + seconds + "\"}";
            return;
        }
        case Value::Type::kString:
            out += "{\"string\":";
            appendJsonString(out, v.stringValue());
            out += "}";
            return;
        case Value::Type::kData: out += "{\"data\":\"" + hex(v.dataValue().data(), v.dataValue().size()) + "\"}"; return;
        case Value::Type::kArray: {
            out += "{\"array\":[";
            for (std::size_t i = 0; i < v.count(); ++i) {
                if (i) out += ',';
                appendCanonical(out, v.arrayValue()[i]);
            }
            out += "]}";
            return;
        }
        case Value::Type::kDictionary: {
            out += "{\"dict\":[";
            bool first = true;
            for (const auto& [key, item] : v.dictionaryValue()) {
                if (!first) out += ',';
                first = false;
                out += '[';
                appendJsonString(out, key);
                out += ',';
                appendCanonical(out, item);
                out += ']';
            }
            out += "]}";
            return;
        }
        case Value::Type::kNil:
        case Value::Type::kObject: out += "null"; return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        const Decoded decoded = PropertyList::decode(bytes.str());
        std::string line = "{\"file\":";
        appendJsonString(line, argv[i]);
        if (!decoded.ok()) {
            line += ",\"refused\":";
            appendJsonString(line, decoded.error);
        } else {
            line += ",\"value\":";
            appendCanonical(line, decoded.value);
            const PropertyList::Encoded xml = PropertyList::encodeXML(decoded.value);
            line += ",\"xml\":";
            appendJsonString(line, xml.ok() ? xml.bytes : "");
            line += ",\"xml_error\":";
            appendJsonString(line, xml.error);
        }
        std::cout << line << "}\n";
    }
    return 0;
}
