/*
 * Translates key codes between the evdev, X and Mac numberings by way of one constant table. The
 * evdev lookups scan the table by either column, and the X lookups wrap them, taking off or adding
 * the offset of 8. A key missing from the table gives an empty result, which callers must handle.
 * Nothing here changes at run time, so the functions can be called from any thread.
 */
#include "Platform/Linux/X11/EvdevKeyCodes.h"

#include <linux/input-event-codes.h>

#include "Foundation/MacKeyCodes.h"

namespace morvala::lnx {

namespace {

using namespace mac_key;

// Positions, not characters: each evdev key sits where its Mac counterpart does (Insert where
// a Mac keyboard has Help, the Korean and Japanese language keys on Kana and Eisu).
constexpr EvdevMacKey kKeys[] = {
    {KEY_ESC, kEscape}, {KEY_1, k1}, {KEY_2, k2}, {KEY_3, k3}, {KEY_4, k4}, {KEY_5, k5}, {KEY_6, k6},
    {KEY_7, k7}, {KEY_8, k8}, {KEY_9, k9}, {KEY_0, k0}, {KEY_MINUS, kMinus}, {KEY_EQUAL, kEqual},
    {KEY_BACKSPACE, kDelete}, {KEY_TAB, kTab}, {KEY_Q, kQ}, {KEY_W, kW}, {KEY_E, kE}, {KEY_R, kR},
    {KEY_T, kT}, {KEY_Y, kY}, {KEY_U, kU}, {KEY_I, kI}, {KEY_O, kO}, {KEY_P, kP},
    {KEY_LEFTBRACE, kLeftBracket}, {KEY_RIGHTBRACE, kRightBracket}, {KEY_ENTER, kReturn}, {KEY_LEFTCTRL, kControl},
    {KEY_A, kA}, {KEY_S, kS}, {KEY_D, kD}, {KEY_F, kF}, {KEY_G, kG}, {KEY_H, kH}, {KEY_J, kJ}, {KEY_K, kK},
    {KEY_L, kL}, {KEY_SEMICOLON, kSemicolon}, {KEY_APOSTROPHE, kQuote}, {KEY_GRAVE, kGrave}, {KEY_LEFTSHIFT, kShift},
    {KEY_BACKSLASH, kBackslash}, {KEY_Z, kZ}, {KEY_X, kX}, {KEY_C, kC}, {KEY_V, kV}, {KEY_B, kB},
    {KEY_N, kN}, {KEY_M, kM}, {KEY_COMMA, kComma}, {KEY_DOT, kPeriod}, {KEY_SLASH, kSlash},
    {KEY_RIGHTSHIFT, kRightShift}, {KEY_KPASTERISK, kKeypadMultiply}, {KEY_LEFTALT, kOption}, {KEY_SPACE, kSpace},
    {KEY_CAPSLOCK, kCapsLock}, {KEY_F1, kF1}, {KEY_F2, kF2}, {KEY_F3, kF3}, {KEY_F4, kF4}, {KEY_F5, kF5},
    {KEY_F6, kF6}, {KEY_F7, kF7}, {KEY_F8, kF8}, {KEY_F9, kF9}, {KEY_F10, kF10}, {KEY_NUMLOCK, kKeypadClear},
    {KEY_KP7, kKeypad7}, {KEY_KP8, kKeypad8}, {KEY_KP9, kKeypad9}, {KEY_KPMINUS, kKeypadMinus}, {KEY_KP4, kKeypad4},
    {KEY_KP5, kKeypad5}, {KEY_KP6, kKeypad6}, {KEY_KPPLUS, kKeypadPlus}, {KEY_KP1, kKeypad1}, {KEY_KP2, kKeypad2},
    {KEY_KP3, kKeypad3}, {KEY_KP0, kKeypad0}, {KEY_KPDOT, kKeypadDecimal}, {KEY_102ND, kSection}, {KEY_F11, kF11},
    {KEY_F12, kF12}, {KEY_RO, kUnderscore}, {KEY_KPENTER, kKeypadEnter}, {KEY_RIGHTCTRL, kRightControl},
    {KEY_KPSLASH, kKeypadDivide}, {KEY_RIGHTALT, kRightOption}, {KEY_HOME, kHome}, {KEY_UP, kUpArrow},
    {KEY_PAGEUP, kPageUp}, {KEY_LEFT, kLeftArrow}, {KEY_RIGHT, kRightArrow}, {KEY_END, kEnd}, {KEY_DOWN, kDownArrow},
    {KEY_PAGEDOWN, kPageDown}, {KEY_INSERT, kHelp}, {KEY_DELETE, kForwardDelete}, {KEY_MUTE, kMute},
    {KEY_VOLUMEDOWN, kVolumeDown}, {KEY_VOLUMEUP, kVolumeUp}, {KEY_POWER, kPower}, {KEY_KPEQUAL, kKeypadEquals},
    {KEY_KPCOMMA, kKeypadComma}, {KEY_HANGEUL, kKana}, {KEY_HANJA, kEisu}, {KEY_YEN, kYen},
    {KEY_LEFTMETA, kCommand}, {KEY_RIGHTMETA, kRightCommand}, {KEY_COMPOSE, kContextMenu},
    {KEY_F13, kF13}, {KEY_F14, kF14}, {KEY_F15, kF15}, {KEY_F16, kF16}, {KEY_F17, kF17}, {KEY_F18, kF18},
    {KEY_F19, kF19}, {KEY_F20, kF20},
};

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run.
std::span<const EvdevMacKey> evdevMacKeys() { return kKeys; }

// A linear scan in table order: KEY_ESC, evdev code 1, matches the first entry and gives kEscape.
std::optional<std::uint16_t> macKeyCodeFromEvdev(std::uint32_t evdevCode) {
    for (const EvdevMacKey& k : kKeys)
        if (k.evdev == evdevCode) return k.mac;
    return std::nullopt;
}

// The same scan on the other column. It inverts macKeyCodeFromEvdev() as long as no code appears
// twice in either column; with a duplicate, the first entry would win.
std::optional<std::uint32_t> evdevFromMacKeyCode(std::uint16_t macKeyCode) {
    for (const EvdevMacKey& k : kKeys)
        if (k.mac == macKeyCode) return k.evdev;
    return std::nullopt;
}

std::optional<std::uint16_t> macKeyCodeFromXKeyCode(std::uint32_t xKeyCode) {
    // Codes are unsigned, so without this test 7 - 8 would wrap to 4294967295.
    if (xKeyCode < kXKeyCodeOffset) return std::nullopt;
    // X key code 9 becomes evdev 1, which is kEscape.
    return macKeyCodeFromEvdev(xKeyCode - kXKeyCodeOffset);
}

std::optional<std::uint32_t> xKeyCodeFromMacKeyCode(std::uint16_t macKeyCode) {
    const auto evdev = evdevFromMacKeyCode(macKeyCode);
    if (!evdev) return std::nullopt;
    // The way back: kEscape gives evdev 1 and so X key code 9. The highest evdev code in the table
    // is KEY_F20, 190, so results reach at most 198 and fit the eight bits of a core X key code.
    return *evdev + kXKeyCodeOffset;
}

}  // namespace morvala::lnx
