#pragma once

#include <cstdint>
#include <string>

namespace morvala {

// What an application event carries for key handling; types keep their NSEvent numbers.
struct Event {
    static constexpr std::uint16_t kKeyDown = 10;
    static constexpr std::uint16_t kKeyUp = 11;
    static constexpr std::uint16_t kFlagsChanged = 12;

    // NSEventModifierFlags: the device-independent part (bits 16-31).
    static constexpr std::uint64_t kDeviceIndependentMask = 0xFFFF0000;
    static constexpr std::uint64_t kCapsLock = 0x10000;
    static constexpr std::uint64_t kShift = 0x20000;
    static constexpr std::uint64_t kControl = 0x40000;
    static constexpr std::uint64_t kOption = 0x80000;
    static constexpr std::uint64_t kCommand = 0x100000;

    std::uint16_t type = 0;
    std::uint16_t keyCode = 0;
    std::uint64_t modifierFlags = 0;
    bool isARepeat = false;
    std::string charactersIgnoringModifiers;
};

}  // namespace morvala
