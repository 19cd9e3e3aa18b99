#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvala::host {

// The key a Linux host gives a HID Consumer page usage, as the kernel's HID input driver maps
// it (drivers/hid/hid-input.c, the consumer page): its evdev code and name.
struct ConsumerKey {
    std::uint16_t usage;
    std::uint32_t evdev;
    const char* name;  // "KEY_VOLUMEUP"
};
std::optional<ConsumerKey> consumerKeyFromUsage(std::uint16_t usage);

// What a host reads from a stream of Consumer Control reports: the keys each report newly
// presses and releases, by the usages in its slots.
class HidConsumerDecoder {
public:
    struct Change {
        std::vector<ConsumerKey> pressed, released;
    };
    // The usages of one report's slots; 0 and usages without a key are no key.
    Change feed(const std::vector<std::uint16_t>& usages);
    // The keys held after the last report.
    const std::vector<ConsumerKey>& held() const { return held_; }

private:
    std::vector<ConsumerKey> held_;
};

}  // namespace morvala::host
