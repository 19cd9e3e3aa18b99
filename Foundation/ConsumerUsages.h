#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The media and system keys the agent sends, as usages of the HID Consumer page (HID Usage
// Tables 1.3, section 15). Every layer names them from here: the key intake, the reports and
// the tests.
namespace morvala::consumer {

constexpr std::uint16_t kBrightnessIncrement = 0x06F;
constexpr std::uint16_t kBrightnessDecrement = 0x070;
constexpr std::uint16_t kScanNextTrack = 0x0B5;
constexpr std::uint16_t kScanPreviousTrack = 0x0B6;
constexpr std::uint16_t kStop = 0x0B7;
constexpr std::uint16_t kEject = 0x0B8;
constexpr std::uint16_t kPlayPause = 0x0CD;
constexpr std::uint16_t kMute = 0x0E2;
constexpr std::uint16_t kVolumeIncrement = 0x0E9;
constexpr std::uint16_t kVolumeDecrement = 0x0EA;
constexpr std::uint16_t kEmailReader = 0x18A;  // AL Email Reader
constexpr std::uint16_t kCalculator = 0x192;   // AL Calculator
constexpr std::uint16_t kBrowser = 0x196;      // AL Internet Browser
constexpr std::uint16_t kSearch = 0x221;       // AC Search
constexpr std::uint16_t kHome = 0x223;         // AC Home
constexpr std::uint16_t kBack = 0x224;         // AC Back
constexpr std::uint16_t kForward = 0x225;      // AC Forward
constexpr std::uint16_t kRefresh = 0x227;      // AC Refresh

constexpr std::uint16_t kNone = 0x000;  // an empty slot

// The name the usage tables give one of the usages above ("Volume Increment"); nullopt for
// any other usage.
std::optional<std::string> usageName(std::uint16_t usage);
// The name, or the usage in hex ("0x0123") when it is none of ours: for messages and tests.
std::string describeUsage(std::uint16_t usage);

}  // namespace morvala::consumer
