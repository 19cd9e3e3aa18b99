#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Bluetooth.h"

// Registrations for channel-open and disconnect notifications on the virtual air. The I/O
// thread reads active() while the main queue may unregister.
namespace morvala::lnx {

class Registration : public bt::UserNotification {
public:
    void unregister() override { active_ = false; }
    bool active() const { return active_; }

private:
    std::atomic<bool> active_{true};
};

class ChannelRegistration final : public Registration {
public:
    ChannelRegistration(bt::Bluetooth::ChannelOpenCallback c, std::uint16_t p) : callback(std::move(c)), psm(p) {}
    const bt::Bluetooth::ChannelOpenCallback callback;
    const std::uint16_t psm;
};

class DisconnectRegistration final : public Registration {
public:
    explicit DisconnectRegistration(bt::RemoteDevice::DisconnectCallback c) : callback(std::move(c)) {}
    const bt::RemoteDevice::DisconnectCallback callback;
};

}  // namespace morvala::lnx
