#pragma once

#include <mutex>

#include "Platform/Bluetooth.h"

namespace morvala::bt {

// The channel screen as a port holds it: applied on the port's own threads, replaced from the
// main thread. Once set() returns, the screen it replaced is neither running nor called again,
// so whatever that screen reads may go.
class ChannelScreenSlot {
public:
    void set(Bluetooth::ChannelScreen screen) {
        std::lock_guard lock(mutex_);
        screen_ = std::move(screen);
    }
    bool isSet() {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(screen_);
    }
    // false while no screen is set.
    bool refuses(const ArrivingChannel& channel) {
        std::lock_guard lock(mutex_);
        return screen_ && screen_(channel);
    }

private:
    std::mutex mutex_;
    Bluetooth::ChannelScreen screen_;
};

}  // namespace morvala::bt
