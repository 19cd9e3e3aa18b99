/*
 * Turns usage numbers into readable text from one table, with a hex fallback for numbers the table
 * lacks.
 */
#include "Foundation/ConsumerUsages.h"

#include <cstdio>

namespace morvala::consumer {

namespace {

struct Named {
    std::uint16_t usage;
    const char* name;
};

constexpr Named kNames[] = {
    {kBrightnessIncrement, "Brightness Increment"},
    {kBrightnessDecrement, "Brightness Decrement"},
    {kScanNextTrack, "Scan Next Track"},
    {kScanPreviousTrack, "Scan Previous Track"},
    {kStop, "Stop"},
    {kEject, "Eject"},
    {kPlayPause, "Play/Pause"},
    {kMute, "Mute"},
    {kVolumeIncrement, "Volume Increment"},
    {kVolumeDecrement, "Volume Decrement"},
    {kEmailReader, "AL Email Reader"},
    {kCalculator, "AL Calculator"},
    {kBrowser, "AL Internet Browser"},
    {kSearch, "AC Search"},
    {kHome, "AC Home"},
    {kBack, "AC Back"},
    {kForward, "AC Forward"},
    {kRefresh, "AC Refresh"},
};

}  // namespace

std::optional<std::string> usageName(std::uint16_t usage) {
    for (const auto& named : kNames) {
        if (named.usage == usage) return named.name;
    }
    return std::nullopt;
}

std::string describeUsage(std::uint16_t usage) {
    // kNone is not in the table and would come out as "0x0000", so it is caught first.
    if (usage == kNone) return "none";
    if (auto name = usageName(usage)) return *name;
    // Six characters and the terminator fit in 8 bytes, as a 16-bit usage never needs more than
    // four digits: the largest gives "0xFFFF".
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", usage);
    return hex;
}

}  // namespace morvala::consumer
