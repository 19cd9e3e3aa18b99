/*
 * Types the text that a series of boot keyboard reports would produce under an XKB keymap. A
 * report lists what is down, not what changed, so feed compares it with down_ and turns the
 * differences into key events for the XKB state. Each newly pressed key that is not a modifier
 * then goes to press, which reads its symbol from that state and passes it through the compose
 * state if there is one. Both states carry over from report to report, so reports must be fed in
 * order.
 */
#include "Apps/Host/HidKeyboardDecoder.h"

#include <algorithm>

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "Foundation/Utf16.h"
#include "Platform/Linux/X11/XkbCompose.h"

namespace morvala::lnx {

namespace {

constexpr xkb_keycode_t kEvdevOffset = 8;  // XKB key codes are evdev codes plus 8

// Linux drivers/hid/hid-input.c, hid_keyboard[]: usages 0x00-0x94 (0 = no key).
constexpr std::uint8_t kUsageToEvdev[0x95] = {
    0,   0,   0,   0,   30,  48,  46,  32,  18,  33,  34,  35,  23,  36,  37,  38,   // 0x00
    50,  49,  24,  25,  16,  19,  31,  20,  22,  47,  17,  45,  21,  44,  2,   3,    // 0x10
    4,   5,   6,   7,   8,   9,   10,  11,  28,  1,   14,  15,  57,  12,  13,  26,   // 0x20
    27,  43,  43,  39,  40,  41,  51,  52,  53,  58,  59,  60,  61,  62,  63,  64,   // 0x30
    65,  66,  67,  68,  87,  88,  99,  70,  119, 110, 102, 104, 111, 107, 109, 106,  // 0x40
    105, 108, 103, 69,  98,  55,  74,  78,  96,  79,  80,  81,  75,  76,  77,  71,   // 0x50
    72,  73,  82,  83,  86,  127, 116, 117, 183, 184, 185, 186, 187, 188, 189, 190,  // 0x60
    191, 192, 193, 194, 134, 138, 130, 132, 128, 129, 131, 137, 133, 135, 136, 113,  // 0x70
    115, 114, 0,   0,   0,   121, 0,   89,  93,  124, 92,  94,  95,  0,   0,   0,    // 0x80
    122, 123, 90,  91,  85,                                                          // 0x90
};

// Modifier byte bits, HID 1.11 8.3: left Control, Shift, Alt, GUI, then the right ones.
constexpr std::uint32_t kModifierKeys[8] = {KEY_LEFTCTRL,  KEY_LEFTSHIFT,  KEY_LEFTALT,  KEY_LEFTMETA,
                                            KEY_RIGHTCTRL, KEY_RIGHTSHIFT, KEY_RIGHTALT, KEY_RIGHTMETA};

}  // namespace

// The modifiers lie beyond the table and have their own. Usage 0x04 gives 30, 0xE1 gives
// KEY_LEFTSHIFT, and 0x82, a 0 in the table, gives nothing.
std::optional<std::uint32_t> evdevFromHidUsage(std::uint8_t usage) {
    if (usage >= 0xE0 && usage <= 0xE7) return kModifierKeys[usage - 0xE0];
    if (usage >= sizeof kUsageToEvdev || kUsageToEvdev[usage] == 0) return std::nullopt;
    return kUsageToEvdev[usage];
}

HidKeyboardDecoder::HidKeyboardDecoder(xkb_keymap* keymap, xkb_layout_index_t layout, xkb_compose_table* compose)
    : state_(xkb_state_new(keymap)), compose_(compose ? xkb_compose_state_new(compose, XKB_COMPOSE_STATE_NO_FLAGS) : nullptr) {
    // The last argument is the locked layout, which stays in force while later key events change
    // the modifiers.
    if (state_) xkb_state_update_mask(state_.get(), 0, 0, 0, 0, 0, layout);
}

bool HidKeyboardDecoder::composePending() const {
    return compose_ && xkb_compose_state_get_status(compose_.get()) == XKB_COMPOSE_COMPOSING;
}

// Expects the key to be down in state_ already, as feed arranges, and appends to text only when
// the key completes some.
void HidKeyboardDecoder::press(xkb_keycode_t key, std::u32string& text) {
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_.get(), key);
    if (isDeadKeySymbol(sym)) ++deadKeyPresses_;
    if (compose_) {
        xkb_compose_state_feed(compose_.get(), sym);
        switch (xkb_compose_state_get_status(compose_.get())) {
            case XKB_COMPOSE_COMPOSING: return;
            // The key that breaks a sequence is swallowed along with it; the reset lets the next
            // key start afresh.
            case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(compose_.get()); return;
            case XKB_COMPOSE_COMPOSED: {
                char utf8[64];
                const int length = xkb_compose_state_get_utf8(compose_.get(), utf8, sizeof utf8);
                xkb_compose_state_reset(compose_.get());
                // The length returned is that of the whole text, so 64 or more means it was cut
                // short; such text is dropped.
                if (length <= 0 || static_cast<std::size_t>(length) >= sizeof utf8) return;
                const std::u16string units = Utf16::fromUtf8(utf8);
                for (std::size_t i = 0; i < units.size(); ++i) {
                    // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + 0xF400
                    // + 0x200 = 0x1F600.
                    const bool pair = units[i] >= 0xD800 && units[i] < 0xDC00 && i + 1 < units.size();
                    text.push_back(pair ? 0x10000 + ((units[i] - 0xD800) << 10) + (units[i + 1] - 0xDC00) : units[i]);
                    if (pair) ++i;
                }
                return;
            }
            case XKB_COMPOSE_NOTHING: break;
        }
    } else if (isDeadKeySymbol(sym)) {
        return;
    }
    // Zero means a key without text, such as an arrow. Return gives a carriage return.
    if (const char32_t c = xkb_state_key_get_utf32(state_.get(), key); c != 0) text.push_back(c);
}

void HidKeyboardDecoder::setKey(std::uint32_t evdev, bool down) {
    // XKB wants each press matched by one release, so an event that changes nothing is not passed
    // on.
    if (evdev >= down_.size() || down_[evdev] == down) return;
    down_[evdev] = down;
    xkb_state_update_key(state_.get(), evdev + kEvdevOffset, down ? XKB_KEY_DOWN : XKB_KEY_UP);
}

std::u32string HidKeyboardDecoder::feed(std::uint8_t modifiers, const std::array<std::uint8_t, 6>& keys) {
    std::u32string text;
    if (!state_) return text;
    std::array<bool, 256> wanted{};
    for (int bit = 0; bit < 8; ++bit)
        if (modifiers & (1 << bit)) wanted[kModifierKeys[bit]] = true;
    for (std::uint8_t usage : keys)
        if (auto evdev = evdevFromHidUsage(usage)) wanted[*evdev] = true;

    // Releases go first, so that a Shift let go in this report no longer affects the keys it
    // presses.
    for (std::uint32_t code = 0; code < down_.size(); ++code)
        if (down_[code] && !wanted[code]) setKey(code, false);
    // Modifiers go down before the other keys: modifier byte 0x02 with usage 0x04 in one report
    // types "A" on a US layout, not "a".
    for (std::uint32_t key : kModifierKeys)
        if (wanted[key]) setKey(key, true);
    for (std::uint8_t usage : keys) {
        const auto evdev = evdevFromHidUsage(usage);
        // Skips keys still held from the last report and a usage repeated within this one.
        if (!evdev || down_[*evdev]) continue;
        setKey(*evdev, true);
        press(*evdev + kEvdevOffset, text);
    }
    return text;
}

}  // namespace morvala::lnx
