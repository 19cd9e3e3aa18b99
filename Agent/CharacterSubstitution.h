#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Common/Value.h"

namespace morvala {

// Replaces typographic characters that keyboard layouts rarely have: first the built-in
// common table, then the per-language table of UnicharMaps.plist. Main queue only.
class CharacterSubstitution {
public:
    // The file is read on first need and kept; while it cannot be read, every character tries again.
    void setUnicharMapsPath(std::filesystem::path path) { path_ = std::move(path); }

    // The first language of the input source, if it has one, picks the per-language table.
    char16_t substitute(char16_t c, const std::optional<std::string>& language);

private:
    const Value& unicharMaps();

    std::filesystem::path path_;
    Value maps_;  // nil until read
};

}  // namespace morvala
