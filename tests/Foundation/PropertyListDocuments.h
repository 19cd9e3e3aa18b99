#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Property-list documents put together byte by byte, for the tests of hostile and edge inputs.
namespace morvala::test {

// `value` as a big-endian number of `width` bytes.
inline std::string bigEndian(std::uint64_t value, int width) {
    std::string bytes;
    for (int i = width - 1; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

// A binary property list of the given objects, the first one at the top; offsets and references
// are `width` bytes (the objects hold their references in that width).
inline std::string binaryPlist(const std::vector<std::string>& objects, int width = 1) {
    std::string bytes = "bplist00";
    std::string offsets;
    for (const auto& object : objects) {
        offsets += bigEndian(bytes.size(), width);
        bytes += object;
    }
    std::string trailer(6, '\0');
    trailer += static_cast<char>(width);  // offset size
    trailer += static_cast<char>(width);  // reference size
    trailer += bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(bytes.size(), 8);
    return bytes + offsets + trailer;
}

// A binary object's marker with its count, the count as an integer object past 14.
inline std::string marker(unsigned type, std::uint64_t count) {
    if (count < 15) return std::string(1, static_cast<char>(type << 4 | count));
    return std::string(1, static_cast<char>(type << 4 | 0xF)) + "\x13" + bigEndian(count, 8);
}

// A binary date object.
inline std::string binaryDate(double seconds) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof seconds);
    std::memcpy(&bits, &seconds, sizeof bits);
    return "\x33" + bigEndian(bits, 8);
}

inline std::string xmlDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
}

// `levels` arrays, each holding the next; the innermost holds `true`.
inline std::string nestedBinary(std::size_t levels) {
    std::vector<std::string> objects;
    for (std::size_t i = 1; i <= levels; ++i) objects.push_back("\xa1" + bigEndian(i, 4));
    objects.push_back("\x09");
    return binaryPlist(objects, 4);
}

inline std::string nestedXml(std::size_t levels, const std::string& prologue = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") {
    std::string xml = prologue + "<plist version=\"1.0\">";
    for (std::size_t i = 0; i < levels; ++i) xml += "<array>";
    xml += "<true/>";
    for (std::size_t i = 0; i < levels; ++i) xml += "</array>";
    return xml + "</plist>";
}

}  // namespace morvala::test
