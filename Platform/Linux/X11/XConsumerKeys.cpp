#include "Platform/Linux/X11/XConsumerKeys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include "Foundation/ConsumerUsages.h"

namespace morvala::lnx {

namespace {

struct KeysymUsage {
    std::uint32_t keysym;
    std::uint16_t usage;
};

// The keysyms that xkeyboard-config gives the kernel's media and system keys.
constexpr KeysymUsage kKeys[] = {
    {XKB_KEY_XF86AudioRaiseVolume, consumer::kVolumeIncrement},
    {XKB_KEY_XF86AudioLowerVolume, consumer::kVolumeDecrement},
    {XKB_KEY_XF86AudioMute, consumer::kMute},
    // A device has one play/pause toggle: a keyboard's separate Play and Pause keys both press it.
    {XKB_KEY_XF86AudioPlay, consumer::kPlayPause},
    {XKB_KEY_XF86AudioPause, consumer::kPlayPause},
    {XKB_KEY_XF86AudioNext, consumer::kScanNextTrack},
    {XKB_KEY_XF86AudioPrev, consumer::kScanPreviousTrack},
    {XKB_KEY_XF86AudioStop, consumer::kStop},
    {XKB_KEY_XF86Eject, consumer::kEject},
    {XKB_KEY_XF86MonBrightnessUp, consumer::kBrightnessIncrement},
    {XKB_KEY_XF86MonBrightnessDown, consumer::kBrightnessDecrement},
    {XKB_KEY_XF86Search, consumer::kSearch},
    {XKB_KEY_XF86HomePage, consumer::kHome},
    {XKB_KEY_XF86Back, consumer::kBack},
    {XKB_KEY_XF86Forward, consumer::kForward},
    {XKB_KEY_XF86Refresh, consumer::kRefresh},
    {XKB_KEY_XF86Mail, consumer::kEmailReader},
    {XKB_KEY_XF86Calculator, consumer::kCalculator},
    {XKB_KEY_XF86WWW, consumer::kBrowser},
};

}  // namespace

std::optional<std::uint16_t> consumerUsageFromKeysym(std::uint32_t keysym) {
    for (const auto& key : kKeys) {
        if (key.keysym == keysym) return key.usage;
    }
    return std::nullopt;
}

}  // namespace morvala::lnx
