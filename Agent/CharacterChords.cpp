/*
 * Turns a character or a code point into the key chords that type it on a given layout. Each
 * function here tries oneChord first for the characters it needs, and oneChord prefers the plain
 * layout to one with a level key held; only chordsForCharacter falls back to a dead key. A list is
 * either complete or empty, so a caller does not get half a sequence.
 */
#include "Agent/CharacterChords.h"

#include <cstdio>

#include "Foundation/MacKeyCodes.h"
#include "Foundation/UnicodeKeyLayout.h"

namespace morvala {

namespace {

std::optional<TypedChord> oneChord(const KeyLayoutBytes& data, const std::vector<LevelKeyLayout>& levelKeys, char16_t target) {
    if (const auto match = findKeyForCharacter(data.bytes, data.length, target)) return TypedChord{*match, std::nullopt};
    for (const LevelKeyLayout& level : levelKeys) {
        const auto match = findKeyForCharacter(level.data.bytes, level.data.length, target);
        // The level key itself is held: its own place gives nothing more.
        if (match && match->keyCode != level.keyCode) return TypedChord{*match, level.keyCode};
    }
    return std::nullopt;
}

}  // namespace

std::vector<TypedChord> chordsForCharacter(const KeyLayoutBytes& data, const std::vector<LevelKeyLayout>& levelKeys,
                                           char16_t target) {
    if (const auto chord = oneChord(data, levelKeys, target)) return {*chord};
    // This search sees only the plain layout, so neither of the two chords holds a level key.
    if (const auto sequence = findDeadKeySequence(data.bytes, data.length, target))
        return {TypedChord{sequence->deadKey, std::nullopt}, TypedChord{sequence->base, std::nullopt}};
    return {};
}

bool typesInOneChord(const KeyLayoutBytes& data, const std::vector<LevelKeyLayout>& levelKeys, char16_t target) {
    return oneChord(data, levelKeys, target).has_value();
}

std::vector<TypedChord> unicodeEntryChords(const KeyLayoutBytes& data, const std::vector<LevelKeyLayout>& levelKeys,
                                           char32_t codePoint) {
    constexpr std::uint16_t kControlShift = uchr::kControlBit | uchr::kShiftBit;
    // Only the key code of this match is used: whatever modifiers u needs on the layout give way
    // to Control+Shift.
    const auto u = findKeyForCharacter(data.bytes, data.length, u'u');
    std::vector<TypedChord> chords{TypedChord{{u ? u->keyCode : mac_key::kU, kControlShift}, std::nullopt}};
    char digits[9];
    // Lower-case digits without padding: U+1F600 gives 1, f, 6, 0, 0. Eight digits and the
    // terminator fill the array at most.
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(codePoint));
    for (const char* d = digits; *d; ++d) {
        const auto chord = oneChord(data, levelKeys, static_cast<char16_t>(*d));
        // The chords collected so far are dropped, as an entry with a digit left out would name
        // another code point.
        if (!chord) return {};
        chords.push_back(*chord);
    }
    const auto space = oneChord(data, levelKeys, u' ');
    if (!space) return {};
    chords.push_back(*space);
    return chords;
}

}  // namespace morvala
