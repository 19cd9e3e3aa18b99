#pragma once

#include <QString>

#include "Foundation/HotKeyDictionary.h"

namespace morvala::ui {

// A combination as this desktop writes shortcuts ("Ctrl+Alt+K"): the modifiers by their Linux
// names (Option is Alt, Command is Meta), the key by its cap on a US keyboard when
// `asciiEquivalent` is set or the key types nothing printable, else by what it types.
QString shortcutText(const HotKeyCombo& combo, bool asciiEquivalent);

// The held modifiers alone, each followed by "+" ("Ctrl+Shift+"); empty for none.
QString modifiersText(std::uint64_t modifierFlags);

}  // namespace morvala::ui
