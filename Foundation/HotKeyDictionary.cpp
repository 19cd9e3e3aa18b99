/*
 * Writes a key combination as a dictionary and reads it back, checking the three entries before
 * any is converted.
 */
#include "Foundation/HotKeyDictionary.h"

#include <limits>

namespace morvala {

using namespace hot_key_dictionary;

Value makeHotKeyDictionary(const HotKeyCombo& combo) {
    Value dictionary = Value::dictionary();
    dictionary.set(kKeyCode, static_cast<int>(combo.keyCode));
    // All flag bits are stored, not just those in kModifierMask.
    dictionary.set(kModifierFlags, static_cast<unsigned long long>(combo.modifierFlags));
    dictionary.set(kCharacters, combo.characters);
    return dictionary;
}

namespace {

// Property lists hold signed integers; a number that is no whole value in range is no key code.
bool isWholeInRange(const Value& number, std::int64_t max) {
    if (!number.isNumber()) return false;
    const std::int64_t whole = number.integerValue();
    // The last comparison turns away fractions: 9.5 equals no whole number, while 9.0 passes as 9.
    return whole >= 0 && whole <= max && static_cast<double>(whole) == number.doubleValue();
}

}  // namespace

std::optional<HotKeyCombo> readHotKeyDictionary(const Value& dictionary) {
    if (!dictionary.isDictionary()) return std::nullopt;
    const Value keyCode = dictionary[kKeyCode];
    const Value flags = dictionary[kModifierFlags];
    const Value characters = dictionary[kCharacters];
    // Checked before the cast below, which would turn 65536 into 0, the code of the A key.
    if (!isWholeInRange(keyCode, std::numeric_limits<std::uint16_t>::max())) return std::nullopt;
    // A missing entry is nil and skips the test; the upper bound keeps the top bit of the flags
    // clear.
    if (flags && !isWholeInRange(flags, std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    if (characters && !characters.isString()) return std::nullopt;
    HotKeyCombo combo;
    combo.keyCode = static_cast<std::uint16_t>(keyCode.integerValue());
    combo.modifierFlags = static_cast<std::uint64_t>(flags.integerValue());
    combo.characters = characters.stringValue();
    return combo;
}

}  // namespace morvala
