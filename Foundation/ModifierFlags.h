#pragma once

#include <cstdint>

namespace morvala::modifier_flags {

// NSEventModifierFlags. The device-independent part (bits 16-31) says which modifiers are held;
// it is what hot-key dictionaries store and what the edit shortcuts compare.
constexpr std::uint64_t kDeviceIndependentMask = 0xFFFF0000;
constexpr std::uint64_t kCapsLock = 0x10000;
constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kControl = 0x40000;
constexpr std::uint64_t kOption = 0x80000;
constexpr std::uint64_t kCommand = 0x100000;

// The device-dependent part (NX_DEVICE*KEYMASK, bits 0-15): which physical key of a pair is down.
constexpr std::uint64_t kLeftControl = 0x0001;
constexpr std::uint64_t kLeftShift = 0x0002;
constexpr std::uint64_t kRightShift = 0x0004;
constexpr std::uint64_t kLeftCommand = 0x0008;
constexpr std::uint64_t kRightCommand = 0x0010;
constexpr std::uint64_t kLeftOption = 0x0020;
constexpr std::uint64_t kRightOption = 0x0040;
constexpr std::uint64_t kRightControl = 0x2000;

}  // namespace morvala::modifier_flags
