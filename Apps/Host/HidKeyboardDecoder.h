#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

namespace morvala::lnx {

// The evdev key code that a Linux host gives a HID Keyboard/Keypad usage (the kernel's HID
// input table); none for usages without a key.
std::optional<std::uint32_t> evdevFromHidUsage(std::uint8_t usage);

// What a host running an XKB layout types from a stream of boot keyboard reports: the keys
// each report newly presses, in slot order after its modifier keys, read through the host's
// own keymap and, when it has one, its compose table, as a desktop's input method reads them.
class HidKeyboardDecoder {
public:
    explicit HidKeyboardDecoder(xkb_keymap* keymap, xkb_layout_index_t layout = 0, xkb_compose_table* compose = nullptr);

    // One report: the modifier byte and the six key slots. Returns the UTF-32 text that the
    // keys it presses type. A dead key types nothing: with a compose table it changes what the
    // next key types (a sequence the table does not know types nothing); without one it is
    // only counted.
    std::u32string feed(std::uint8_t modifiers, const std::array<std::uint8_t, 6>& keys);

    // Dead keys pressed so far.
    int deadKeyPresses() const { return deadKeyPresses_; }
    // A compose sequence has begun and not ended: the next key would type something else.
    bool composePending() const;

private:
    struct StateFree {
        void operator()(xkb_state* s) const { xkb_state_unref(s); }
    };
    struct ComposeFree {
        void operator()(xkb_compose_state* s) const { xkb_compose_state_unref(s); }
    };
    void setKey(std::uint32_t evdev, bool down);
    // What one newly pressed key types.
    void press(xkb_keycode_t key, std::u32string& text);

    std::unique_ptr<xkb_state, StateFree> state_;
    std::unique_ptr<xkb_compose_state, ComposeFree> compose_;
    std::array<bool, 256> down_{};  // by evdev code
    int deadKeyPresses_ = 0;
};

}  // namespace morvala::lnx
