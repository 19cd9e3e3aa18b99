/*
 * Gives each physical Mac key a compile-time number, so that code can match key codes without bare
 * numbers. The numbers follow no alphabetic or numeric order and leave gaps, so a key has to be
 * compared by name and never derived by arithmetic. Every value lies between 0x00 and 0x7F.
 */
#pragma once

#include <cstdint>

// Mac virtual key codes: the key numbering of hot-key dictionaries, events and the key tables.
// They name physical key positions (on the US layout), not characters.
namespace morvala::mac_key {

// Zero is a real key here, kA, so a key code of 0 cannot double as "no key".
constexpr std::uint16_t kA = 0x00, kS = 0x01, kD = 0x02, kF = 0x03, kH = 0x04, kG = 0x05, kZ = 0x06, kX = 0x07;
constexpr std::uint16_t kC = 0x08, kV = 0x09, kSection = 0x0A, kB = 0x0B, kQ = 0x0C, kW = 0x0D, kE = 0x0E, kR = 0x0F;
// The digit row is out of order: k6 is 0x16 and k5 is 0x17, so k1 + 4 gives k6.
constexpr std::uint16_t kY = 0x10, kT = 0x11, k1 = 0x12, k2 = 0x13, k3 = 0x14, k4 = 0x15, k6 = 0x16, k5 = 0x17;
constexpr std::uint16_t kEqual = 0x18, k9 = 0x19, k7 = 0x1A, kMinus = 0x1B, k8 = 0x1C, k0 = 0x1D;
constexpr std::uint16_t kRightBracket = 0x1E, kO = 0x1F, kU = 0x20, kLeftBracket = 0x21, kI = 0x22, kP = 0x23;
constexpr std::uint16_t kReturn = 0x24, kL = 0x25, kJ = 0x26, kQuote = 0x27, kK = 0x28, kSemicolon = 0x29;
constexpr std::uint16_t kBackslash = 0x2A, kComma = 0x2B, kSlash = 0x2C, kN = 0x2D, kM = 0x2E, kPeriod = 0x2F;
constexpr std::uint16_t kTab = 0x30, kSpace = 0x31, kGrave = 0x32, kDelete = 0x33, kEscape = 0x35;
constexpr std::uint16_t kRightCommand = 0x36, kCommand = 0x37, kShift = 0x38, kCapsLock = 0x39, kOption = 0x3A;
constexpr std::uint16_t kControl = 0x3B, kRightShift = 0x3C, kRightOption = 0x3D, kRightControl = 0x3E;
constexpr std::uint16_t kFunction = 0x3F, kF17 = 0x40, kKeypadDecimal = 0x41, kKeypadMultiply = 0x43;
constexpr std::uint16_t kKeypadPlus = 0x45, kKeypadClear = 0x47, kVolumeUp = 0x48, kVolumeDown = 0x49, kMute = 0x4A;
constexpr std::uint16_t kKeypadDivide = 0x4B, kKeypadEnter = 0x4C, kKeypadMinus = 0x4E, kF18 = 0x4F, kF19 = 0x50;
constexpr std::uint16_t kKeypadEquals = 0x51, kKeypad0 = 0x52, kKeypad1 = 0x53, kKeypad2 = 0x54, kKeypad3 = 0x55;
// The keypad digits are not one run: kKeypad0 + 8 is 0x5A, which is kF20, while kKeypad8 is 0x5B.
constexpr std::uint16_t kKeypad4 = 0x56, kKeypad5 = 0x57, kKeypad6 = 0x58, kKeypad7 = 0x59, kF20 = 0x5A;
constexpr std::uint16_t kKeypad8 = 0x5B, kKeypad9 = 0x5C, kYen = 0x5D, kUnderscore = 0x5E, kKeypadComma = 0x5F;
constexpr std::uint16_t kF5 = 0x60, kF6 = 0x61, kF7 = 0x62, kF3 = 0x63, kF8 = 0x64, kF9 = 0x65, kEisu = 0x66;
constexpr std::uint16_t kF11 = 0x67, kKana = 0x68, kF13 = 0x69, kF16 = 0x6A, kF14 = 0x6B, kF10 = 0x6D;
constexpr std::uint16_t kContextMenu = 0x6E, kF12 = 0x6F, kF15 = 0x71, kHelp = 0x72, kHome = 0x73, kPageUp = 0x74;
// kForwardDelete is a different key from kDelete (0x33), the one that deletes backwards.
constexpr std::uint16_t kForwardDelete = 0x75, kF4 = 0x76, kEnd = 0x77, kF2 = 0x78, kPageDown = 0x79, kF1 = 0x7A;
constexpr std::uint16_t kLeftArrow = 0x7B, kRightArrow = 0x7C, kDownArrow = 0x7D, kUpArrow = 0x7E, kPower = 0x7F;

}  // namespace morvala::mac_key
