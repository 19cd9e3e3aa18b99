/*
 * Turns successive consumer reports into key presses and releases by comparing the set of keys in
 * each report with the set kept from the one before.
 */
#include "Apps/Host/HidConsumerDecoder.h"

#include <algorithm>

#include <linux/input-event-codes.h>

namespace morvala::host {

namespace {

// Of the consumer page usages that drivers/hid/hid-input.c maps, those of the media and
// application-control keys that the agent sends.
constexpr ConsumerKey kKeys[] = {
    {0x06F, KEY_BRIGHTNESSUP, "KEY_BRIGHTNESSUP"},
    {0x070, KEY_BRIGHTNESSDOWN, "KEY_BRIGHTNESSDOWN"},
    {0x0B5, KEY_NEXTSONG, "KEY_NEXTSONG"},
    {0x0B6, KEY_PREVIOUSSONG, "KEY_PREVIOUSSONG"},
    {0x0B7, KEY_STOPCD, "KEY_STOPCD"},
    {0x0B8, KEY_EJECTCD, "KEY_EJECTCD"},
    {0x0CD, KEY_PLAYPAUSE, "KEY_PLAYPAUSE"},
    {0x0E2, KEY_MUTE, "KEY_MUTE"},
    {0x0E9, KEY_VOLUMEUP, "KEY_VOLUMEUP"},
    {0x0EA, KEY_VOLUMEDOWN, "KEY_VOLUMEDOWN"},
    {0x18A, KEY_MAIL, "KEY_MAIL"},
    {0x192, KEY_CALC, "KEY_CALC"},
    {0x196, KEY_WWW, "KEY_WWW"},
    {0x221, KEY_SEARCH, "KEY_SEARCH"},
    {0x223, KEY_HOMEPAGE, "KEY_HOMEPAGE"},
    {0x224, KEY_BACK, "KEY_BACK"},
    {0x225, KEY_FORWARD, "KEY_FORWARD"},
    {0x227, KEY_REFRESH, "KEY_REFRESH"},
};

// Compares usages alone, which identify an entry of the table.
bool contains(const std::vector<ConsumerKey>& keys, const ConsumerKey& key) {
    return std::any_of(keys.begin(), keys.end(), [&](const ConsumerKey& k) { return k.usage == key.usage; });
}

}  // namespace

std::optional<ConsumerKey> consumerKeyFromUsage(std::uint16_t usage) {
    for (const auto& key : kKeys) {
        if (key.usage == usage) return key;
    }
    return std::nullopt;
}

// Duplicates in a report collapse to one key. With 0xE9 held, the slots {0xE2, 0xE9, 0xE2} press
// only KEY_MUTE and release nothing; a following report of zeros releases both keys. Pressed keys
// come in slot order.
HidConsumerDecoder::Change HidConsumerDecoder::feed(const std::vector<std::uint16_t>& usages) {
    std::vector<ConsumerKey> now;
    for (std::uint16_t usage : usages) {
        if (const auto key = consumerKeyFromUsage(usage); key && !contains(now, *key)) now.push_back(*key);
    }
    Change change;
    for (const auto& key : held_)
        if (!contains(now, key)) change.released.push_back(key);
    for (const auto& key : now)
        if (!contains(held_, key)) change.pressed.push_back(key);
    // Replaced last, since both comparisons above need the previous set.
    held_ = std::move(now);
    return change;
}

}  // namespace morvala::host
