#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace morvala::lnx {

// The kernel's Bluetooth management interface (the HCI control channel), for the settings that
// bluetoothd's D-Bus API does not offer. Commands that change a controller need CAP_NET_ADMIN.
namespace BlueZManagement {

constexpr int kStatusSuccess = 0x00;
constexpr int kStatusPermissionDenied = 0x14;

// MGMT_OP_SET_DEV_CLASS on the controller with this index. Returns the management status
// (0 is success), or a negative errno when the control channel cannot be used at all.
int setDeviceClass(std::uint16_t index, std::uint8_t major, std::uint8_t minor);

// The Class Of Device Changed events of one controller, on a thread of its own: the callback
// gets the 24-bit class. The kernel sends these events only to sockets with CAP_NET_ADMIN.
class ClassWatch {
public:
    using Callback = std::function<void(std::uint32_t classOfDevice)>;
    ClassWatch(std::uint16_t index, Callback callback);
    ~ClassWatch();
    ClassWatch(const ClassWatch&) = delete;
    ClassWatch& operator=(const ClassWatch&) = delete;

private:
    void watch(int fd);

    const std::uint16_t index_;
    Callback callback_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace BlueZManagement

}  // namespace morvala::lnx
