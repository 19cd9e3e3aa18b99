/*
 * Converts Bluetooth addresses between text and the kernel's bdaddr_t, and reads or builds the
 * BlueZ object paths that go with them. Text comes in through one strict parser and goes out
 * through one formatter. Both turn the byte order round, since bdaddr_t keeps the least
 * significant byte at index 0 while the text starts with the most significant.
 */
#include "Platform/Linux/BlueZ/BlueZAddress.h"

#include <cctype>
#include <cstdio>

namespace morvala::lnx {

namespace {

std::string format(const bdaddr_t& address, const char* byteFormat, char separator) {
    std::string out;
    for (int i = 5; i >= 0; --i) {
        char byte[3];
        std::snprintf(byte, sizeof byte, byteFormat, address.b[i]);
        out += byte;
        if (i > 0) out += separator;
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<bdaddr_t> parseAddress(const std::string& text) {
    if (text.size() != 17) return std::nullopt;
    bdaddr_t address{};
    for (int i = 0; i < 6; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 3;
        const int high = hexDigit(text[at]);
        const int low = hexDigit(text[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        if (i < 5 && text[at + 2] != ':' && text[at + 2] != '-') return std::nullopt;
        // Filled from the far end: in "00-1b-dc-0a-0b-0c" the pair at i = 1 gives 0x1b, which goes
        // to b[4].
        address.b[5 - i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return address;
}

std::string storedAddress(const bdaddr_t& address) { return format(address, "%02x", '-'); }

std::string bluezAddress(const bdaddr_t& address) { return format(address, "%02X", ':'); }

std::string devicePath(const std::string& adapterPath, const bdaddr_t& address) {
    return adapterPath + "/dev_" + format(address, "%02X", '_');
}

std::optional<std::uint16_t> adapterIndex(const std::string& adapterPath) {
    const auto slash = adapterPath.rfind('/');
    const std::string name = slash == std::string::npos ? adapterPath : adapterPath.substr(slash + 1);
    if (name.size() < 4 || name.compare(0, 3, "hci") != 0) return std::nullopt;
    unsigned index = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        // Testing the index before it grows keeps a long number from wrapping: "hci99999999999" is
        // refused once index has reached 99999.
        if (!std::isdigit(static_cast<unsigned char>(name[i])) || index > 0xFFFF) return std::nullopt;
        index = index * 10 + static_cast<unsigned>(name[i] - '0');
    }
    // 0xFFFF is the management interface's "no controller".
    if (index > 0xFFFE) return std::nullopt;
    return static_cast<std::uint16_t>(index);
}

}  // namespace morvala::lnx
