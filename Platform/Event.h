#pragma once

#include <cstdint>
#include <string>

#include "Foundation/ModifierFlags.h"

namespace morvala {

// What an application event carries for key handling. Types keep the numbers that the key
// handling compares (those of NSEvent).
struct Event {
    static constexpr std::uint16_t kKeyDown = 10;
    static constexpr std::uint16_t kKeyUp = 11;
    static constexpr std::uint16_t kFlagsChanged = 12;
    // Media and system keys (volume, play, home and the like) arrive as this type.
    static constexpr std::uint16_t kSystemDefined = 14;

    // Modifier flags: the device-independent part (bits 16-31); the device-dependent
    // bits (left and right keys) are in modifier_flags.
    static constexpr std::uint64_t kDeviceIndependentMask = modifier_flags::kDeviceIndependentMask;
    static constexpr std::uint64_t kCapsLock = modifier_flags::kCapsLock;
    static constexpr std::uint64_t kShift = modifier_flags::kShift;
    static constexpr std::uint64_t kControl = modifier_flags::kControl;
    static constexpr std::uint64_t kOption = modifier_flags::kOption;
    static constexpr std::uint64_t kCommand = modifier_flags::kCommand;

    std::uint16_t type = 0;
    std::uint16_t keyCode = 0;
    std::uint64_t modifierFlags = 0;
    bool isARepeat = false;
    std::string charactersIgnoringModifiers;
    // Of a system-defined event: the key's HID Consumer page usage (Foundation/ConsumerUsages.h;
    // 0 for none) and whether it went down or up.
    std::uint16_t consumerUsage = 0;
    bool consumerKeyDown = false;
};

}  // namespace morvala
