#pragma once

#include <optional>
#include <string>

namespace morvala::lnx {

// The whole file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> contentsOfFile(const std::string& path);

}  // namespace morvala::lnx
