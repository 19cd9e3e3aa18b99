#pragma once

#include <optional>
#include <string>

#include "Foundation/Value.h"
#include "Platform/Bundle.h"

namespace morvala {

// Replaces typographic characters that keyboard layouts rarely have: first the built-in
// common table, then the per-language table of UnicharMaps.plist. Main queue only.
class CharacterSubstitution {
public:
    // UnicharMaps.plist is read from the bundle on first need and kept; while it cannot be read,
    // every character tries again.
    explicit CharacterSubstitution(const Bundle& bundle) : bundle_(bundle) {}

    // The first language of the input source, if it has one, picks the per-language table.
    char16_t substitute(char16_t c, const std::optional<std::string>& language);

private:
    const Value& unicharMaps();

    const Bundle& bundle_;
    Value maps_;  // nil until read
};

}  // namespace morvala
