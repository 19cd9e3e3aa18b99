/*
 * Reads a file in one pass through its stream buffer, in binary mode.
 */
#include "Platform/Linux/Files/FileContents.h"

#include <fstream>
#include <sstream>

namespace morvala::lnx {

std::optional<std::string> contentsOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file sets failbit on bytes, not badbit on in, so it yields an empty string.
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

}  // namespace morvala::lnx
