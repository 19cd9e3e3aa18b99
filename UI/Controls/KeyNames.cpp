/*
 * Writes a hot-key combination, stored as a Mac virtual key code with modifier flags, the way Qt
 * names shortcuts on this desktop. Key code and flags are each mapped to Qt's values and joined in
 * one integer, and QKeySequence does the naming. The character stored with the combination can
 * take the place of the key's name, and a code that has neither is shown as a number. The code
 * table is the one piece of shared state and is not changed once built.
 */
#include "UI/Controls/KeyNames.h"

#include <QKeySequence>

#include <unordered_map>

namespace morvala::ui {
namespace {

// Mac virtual key codes (kVK_*) to the key caps of the US layout, for showing combinations.
const std::unordered_map<std::uint16_t, int>& keyCaps() {
    // Built on the first call and shared afterwards. Keypad entries carry Qt::KeypadModifier
    // inside the value, which keeps the keypad's 1 (0x53) apart from the 1 of the top row (0x12).
    static const std::unordered_map<std::uint16_t, int> caps{
        {0x00, Qt::Key_A}, {0x01, Qt::Key_S}, {0x02, Qt::Key_D}, {0x03, Qt::Key_F}, {0x04, Qt::Key_H},
        {0x05, Qt::Key_G}, {0x06, Qt::Key_Z}, {0x07, Qt::Key_X}, {0x08, Qt::Key_C}, {0x09, Qt::Key_V},
        {0x0A, Qt::Key_section}, {0x0B, Qt::Key_B}, {0x0C, Qt::Key_Q}, {0x0D, Qt::Key_W}, {0x0E, Qt::Key_E},
        {0x0F, Qt::Key_R}, {0x10, Qt::Key_Y}, {0x11, Qt::Key_T}, {0x12, Qt::Key_1}, {0x13, Qt::Key_2},
        {0x14, Qt::Key_3}, {0x15, Qt::Key_4}, {0x16, Qt::Key_6}, {0x17, Qt::Key_5}, {0x18, Qt::Key_Equal},
        {0x19, Qt::Key_9}, {0x1A, Qt::Key_7}, {0x1B, Qt::Key_Minus}, {0x1C, Qt::Key_8}, {0x1D, Qt::Key_0},
        {0x1E, Qt::Key_BracketRight}, {0x1F, Qt::Key_O}, {0x20, Qt::Key_U}, {0x21, Qt::Key_BracketLeft},
        {0x22, Qt::Key_I}, {0x23, Qt::Key_P}, {0x24, Qt::Key_Return}, {0x25, Qt::Key_L}, {0x26, Qt::Key_J},
        {0x27, Qt::Key_Apostrophe}, {0x28, Qt::Key_K}, {0x29, Qt::Key_Semicolon}, {0x2A, Qt::Key_Backslash},
        {0x2B, Qt::Key_Comma}, {0x2C, Qt::Key_Slash}, {0x2D, Qt::Key_N}, {0x2E, Qt::Key_M},
        {0x2F, Qt::Key_Period}, {0x30, Qt::Key_Tab}, {0x31, Qt::Key_Space}, {0x32, Qt::Key_QuoteLeft},
        {0x33, Qt::Key_Backspace}, {0x35, Qt::Key_Escape}, {0x40, Qt::Key_F17}, {0x41, Qt::Key_Period | Qt::KeypadModifier},
        {0x43, Qt::Key_Asterisk | Qt::KeypadModifier}, {0x45, Qt::Key_Plus | Qt::KeypadModifier},
        {0x47, Qt::Key_NumLock}, {0x4B, Qt::Key_Slash | Qt::KeypadModifier}, {0x4C, Qt::Key_Enter | Qt::KeypadModifier},
        {0x4E, Qt::Key_Minus | Qt::KeypadModifier}, {0x4F, Qt::Key_F18}, {0x50, Qt::Key_F19},
        {0x51, Qt::Key_Equal | Qt::KeypadModifier}, {0x52, Qt::Key_0 | Qt::KeypadModifier},
        {0x53, Qt::Key_1 | Qt::KeypadModifier}, {0x54, Qt::Key_2 | Qt::KeypadModifier},
        {0x55, Qt::Key_3 | Qt::KeypadModifier}, {0x56, Qt::Key_4 | Qt::KeypadModifier},
        {0x57, Qt::Key_5 | Qt::KeypadModifier}, {0x58, Qt::Key_6 | Qt::KeypadModifier},
        {0x59, Qt::Key_7 | Qt::KeypadModifier}, {0x5A, Qt::Key_F20}, {0x5B, Qt::Key_8 | Qt::KeypadModifier},
        {0x5C, Qt::Key_9 | Qt::KeypadModifier}, {0x60, Qt::Key_F5}, {0x61, Qt::Key_F6}, {0x62, Qt::Key_F7},
        {0x63, Qt::Key_F3}, {0x64, Qt::Key_F8}, {0x65, Qt::Key_F9}, {0x67, Qt::Key_F11}, {0x69, Qt::Key_F13},
        {0x6A, Qt::Key_F16}, {0x6B, Qt::Key_F14}, {0x6D, Qt::Key_F10}, {0x6F, Qt::Key_F12}, {0x71, Qt::Key_F15},
        {0x72, Qt::Key_Insert}, {0x73, Qt::Key_Home}, {0x74, Qt::Key_PageUp}, {0x75, Qt::Key_Delete},
        {0x76, Qt::Key_F4}, {0x77, Qt::Key_End}, {0x78, Qt::Key_F2}, {0x79, Qt::Key_PageDown}, {0x7A, Qt::Key_F1},
        {0x7B, Qt::Key_Left}, {0x7C, Qt::Key_Right}, {0x7D, Qt::Key_Down}, {0x7E, Qt::Key_Up},
    };
    return caps;
}

// Bits other than these four are dropped. Control stays Control and Command becomes Meta, without
// the swap Qt makes on macOS.
int qtModifiers(std::uint64_t flags) {
    int modifiers = 0;
    if (flags & modifier_flags::kControl) modifiers |= Qt::ControlModifier;
    if (flags & modifier_flags::kOption) modifiers |= Qt::AltModifier;
    if (flags & modifier_flags::kShift) modifiers |= Qt::ShiftModifier;
    if (flags & modifier_flags::kCommand) modifiers |= Qt::MetaModifier;
    return modifiers;
}

// Exactly one UTF-16 unit, so an empty string or a surrogate pair fails. A space fails too, as it
// would leave nothing visible after the last "+"; the table then names the key.
bool printable(const QString& text) { return text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace(); }

}  // namespace

QString modifiersText(std::uint64_t modifierFlags) {
    // Qt names a lone modifier combination only together with a key: name one and cut it off.
    const QString withKey = QKeySequence(qtModifiers(modifierFlags) | Qt::Key_A).toString(QKeySequence::NativeText);
    // The key's name is the single letter "A", so dropping one character turns "Ctrl+Shift+A" into
    // "Ctrl+Shift+", and a plain "A" into an empty string.
    return withKey.left(withKey.size() - 1);
}

QString shortcutText(const HotKeyCombo& combo, bool asciiEquivalent) {
    const QString characters = QString::fromStdString(combo.characters);
    auto cap = keyCaps().find(combo.keyCode);
    // Key code 0x00 with the character "q", as on a French layout, shows "Q" here, but "A" from
    // the table when asciiEquivalent is set. A code the table lacks uses its character in either
    // mode.
    if ((!asciiEquivalent || cap == keyCaps().end()) && printable(characters))
        return modifiersText(combo.modifierFlags) + characters.toUpper();
    // Neither a cap nor a printable character: code 0x34 shows as "#52" after its modifiers.
    if (cap == keyCaps().end()) return modifiersText(combo.modifierFlags) + QStringLiteral("#%1").arg(combo.keyCode);
    return QKeySequence(qtModifiers(combo.modifierFlags) | cap->second).toString(QKeySequence::NativeText);
}

}  // namespace morvala::ui
