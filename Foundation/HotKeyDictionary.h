#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/MacKeyCodes.h"
#include "Foundation/ModifierFlags.h"
#include "Foundation/Value.h"

namespace morvala {

// The key combination of a global hot key. The shortcut recorder writes it as a hot-key
// dictionary, the store keeps that dictionary as it is (Config.plist), and the hot-key center
// reads it back:
//   "keyCode"        integer  Mac virtual key code (0x00 A, 0x09 V, 0x31 Space, 0x7E up arrow)
//   "modifierFlags"  integer  device-independent modifier flags (modifier_flags::kShift ...)
//   "characters"     string   what the key types without modifiers, for showing the shortcut
struct HotKeyCombo {
    std::uint16_t keyCode = 0;
    std::uint64_t modifierFlags = 0;
    std::string characters;

    bool operator==(const HotKeyCombo&) const = default;
};

namespace hot_key_dictionary {
constexpr const char* kKeyCode = "keyCode";
constexpr const char* kModifierFlags = "modifierFlags";
constexpr const char* kCharacters = "characters";
// The modifiers a hot key can be made of; other bits of "modifierFlags" (Caps Lock) do not count.
constexpr std::uint64_t kModifierMask =
    modifier_flags::kShift | modifier_flags::kControl | modifier_flags::kOption | modifier_flags::kCommand;
}  // namespace hot_key_dictionary

// A new mutable hot-key dictionary holding the combination.
Value makeHotKeyDictionary(const HotKeyCombo& combo);

// The combination a hot-key dictionary holds. None when it has no entries (no hot key), or when
// "keyCode" is missing or not a key code, or "modifierFlags" or "characters" has the wrong type.
// A missing "modifierFlags" means no modifiers; entries of other names are ignored.
std::optional<HotKeyCombo> readHotKeyDictionary(const Value& dictionary);

}  // namespace morvala
