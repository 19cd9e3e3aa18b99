#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace morvala::bt {

// A device address: six bytes, most significant first, as written in "00-1b-dc-0a-0b-0c".
using Address = std::array<std::uint8_t, 6>;

// Six pairs of hex digits separated by '-' or ':', in either letter case; nothing else.
inline std::optional<Address> parseAddress(const std::string& text) {
    if (text.size() != 17) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Address out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = digit(text[i * 3]), low = digit(text[i * 3 + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        if (i + 1 < out.size() && text[i * 3 + 2] != '-' && text[i * 3 + 2] != ':') return std::nullopt;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return out;
}

// The form the agent stores: lower case, separated by '-'.
inline std::string formatAddress(const Address& address) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", address[0], address[1], address[2], address[3], address[4],
                  address[5]);
    return text;
}

// Whether two address texts are the same address as the device list compares them: letter
// case aside, character by character.
inline bool sameAddress(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
}

}  // namespace morvala::bt
