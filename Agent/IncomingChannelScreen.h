#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Bluetooth.h"

namespace morvala {

class InputController;

// The channels from remote hosts that are refused before anything else is decided about them:
// a host that is not paired, and the interrupt channel of a host not in the device list while
// nothing is connected. These refusals need nothing of the main thread, so the port applies
// them on its own thread as channels arrive, and a storm of such hosts costs the main queue
// nothing. The main thread applies them again to a channel that got through, since the
// connection may have changed while the channel waited its turn.
class IncomingChannelScreen {
public:
    enum class Refusal { None, NotPaired, NoDevice };
    // Major device class of keyboards, mice and the like: they do not take a keyboard.
    static constexpr std::uint32_t kMajorClassPeripheral = 5;

    explicit IncomingChannelScreen(const InputController& input) : input_(input) {}

    // Main thread, whenever the device list changes.
    void setKnownAddresses(std::vector<std::string> addresses);
    // Any thread.
    Refusal refusalOf(const bt::ArrivingChannel& channel) const;
    // The port's screen: a refused channel is logged as the main thread logs it, opened and why.
    bool refuses(const bt::ArrivingChannel& channel) const;
    // The one line that says why a channel is closed.
    static void logRefusal(Refusal refusal, const std::string& name, const std::string& address);

private:
    bool knows(const std::string& address) const;

    const InputController& input_;
    std::atomic<std::shared_ptr<const std::vector<std::string>>> known_{std::make_shared<const std::vector<std::string>>()};
};

}  // namespace morvala
