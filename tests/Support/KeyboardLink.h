#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Platform/Event.h"
#include "Platform/Sim/SimBluetooth.h"
#include "Platform/Sim/SimDispatch.h"

namespace morvala::test {

// A remote host with an open interrupt channel, and the reports it received as
// (modifier byte, key slot) pairs after checking the rest of each frame.
struct KeyboardLink {
    sim::SimDispatch dispatch;
    sim::SimBluetooth bluetooth{dispatch};
    std::shared_ptr<sim::SimRemoteHost> host = bluetooth.addHost("00-1b-dc-0a-0b-0c", "Phone");
    std::shared_ptr<sim::SimChannel> interrupt = host->openIncoming(bt::kPSMInterrupt);

    using Pair = std::pair<int, int>;
    std::vector<Pair> reports() const;
    // The same with the second key slot, which only a level key held with a key fills.
    struct TwoKeys {
        int modifiers;
        int first;
        int second;
        bool operator==(const TwoKeys&) const = default;
    };
    std::vector<TwoKeys> twoKeyReports() const;
};

inline Event keyDown(std::uint16_t keyCode, std::uint64_t flags = 0) { return {Event::kKeyDown, keyCode, flags, false, {}}; }
inline Event keyUp(std::uint16_t keyCode, std::uint64_t flags = 0) { return {Event::kKeyUp, keyCode, flags, false, {}}; }
inline Event flagsChanged(std::uint64_t flags) { return {Event::kFlagsChanged, 0, flags, false, {}}; }
// A media or system key going down or up, by its Consumer page usage.
inline Event consumerKey(std::uint16_t usage, bool down) { return {Event::kSystemDefined, 0, 0, false, {}, usage, down}; }

// Device-dependent and device-independent flag bits together, as real events carry them.
constexpr std::uint64_t kShiftFlags = 0x20002;
constexpr std::uint64_t kCommandFlags = 0x100008;
constexpr std::uint64_t kCommandShiftFlags = 0x12000A;
constexpr std::uint64_t kCapsLockFlags = 0x10000;

}  // namespace morvala::test
