#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <xkbcommon/xkbcommon.h>

namespace morvala::lnx {

// The evdev key code that a Linux host gives a HID Keyboard/Keypad usage (the kernel's HID
// input table); none for usages without a key.
std::optional<std::uint32_t> evdevFromHidUsage(std::uint8_t usage);

// What a host running an XKB layout types from a stream of boot keyboard reports: the keys
// each report newly presses, after its modifier keys, read through the host's own keymap.
class HidKeyboardDecoder {
public:
    explicit HidKeyboardDecoder(xkb_keymap* keymap, xkb_layout_index_t layout = 0);

    // One report: the modifier byte and the six key slots. Returns the UTF-32 text that the
    // keys it presses type; a dead key types nothing but is counted.
    std::u32string feed(std::uint8_t modifiers, const std::array<std::uint8_t, 6>& keys);

    // Dead keys pressed so far: on a host with composing, each would change the next character.
    int deadKeyPresses() const { return deadKeyPresses_; }

private:
    struct StateFree {
        void operator()(xkb_state* s) const { xkb_state_unref(s); }
    };
    void setKey(std::uint32_t evdev, bool down);

    std::unique_ptr<xkb_state, StateFree> state_;
    std::array<bool, 256> down_{};  // by evdev code
    int deadKeyPresses_ = 0;
};

}  // namespace morvala::lnx
