#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Agent/KeyLayoutSearch.h"
#include "Platform/InputSources.h"

namespace morvala {

// One chord of typed text: a key with the modifier combination of the layout, and the level key
// held with it when the layout reaches the key's output only through one.
struct TypedChord {
    KeyLayoutMatch key;
    std::optional<std::uint16_t> levelKey;  // Mac key code
};

// How a character is typed with the layout data of an input source, in this order of preference:
// one chord; one chord with a level key held; a dead key's chord and then a base chord (or space
// for the spacing accent). Empty when the layout cannot type it.
std::vector<TypedChord> chordsForCharacter(const KeyLayoutBytes& data, const std::vector<LevelKeyLayout>& levelKeys,
                                           char16_t target);

// Whether one chord, with or without a level key, types the character.
bool typesInOneChord(const KeyLayoutBytes& data, const std::vector<LevelKeyLayout>& levelKeys, char16_t target);

// The Unicode entry of Linux and ChromeOS input methods: Control+Shift+U, the code point's
// hexadecimal digits, then Space. The U key is the layout's, or the key in U's place where the
// layout has no u; empty when the layout cannot type a needed digit or space.
std::vector<TypedChord> unicodeEntryChords(const KeyLayoutBytes& data, const std::vector<LevelKeyLayout>& levelKeys,
                                           char32_t codePoint);

}  // namespace morvala
