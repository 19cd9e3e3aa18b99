#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace morvala::lnx {

// One physical key: its evdev code (linux/input-event-codes.h) and the Mac virtual key code of
// the key in the same place on a Mac keyboard.
struct EvdevMacKey {
    std::uint32_t evdev;
    std::uint16_t mac;
};

// X and XKB number keys as evdev does, plus 8.
constexpr std::uint32_t kXKeyCodeOffset = 8;

// Every key that both numberings know; each evdev code and each Mac key code appears once.
std::span<const EvdevMacKey> evdevMacKeys();

std::optional<std::uint16_t> macKeyCodeFromEvdev(std::uint32_t evdevCode);
std::optional<std::uint32_t> evdevFromMacKeyCode(std::uint16_t macKeyCode);

// The same for X key codes (evdev + 8), as X events and key grabs carry them.
std::optional<std::uint16_t> macKeyCodeFromXKeyCode(std::uint32_t xKeyCode);
std::optional<std::uint32_t> xKeyCodeFromMacKeyCode(std::uint16_t macKeyCode);

}  // namespace morvala::lnx
