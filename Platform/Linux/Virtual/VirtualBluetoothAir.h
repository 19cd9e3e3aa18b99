#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Value.h"
#include "Platform/ChannelScreenSlot.h"
#include "Platform/Dispatch.h"
#include "Platform/Linux/Virtual/VirtualBluetooth.h"
#include "Platform/Linux/Virtual/VirtualChannel.h"
#include "Platform/Linux/Virtual/VirtualRegistrations.h"
#include "Platform/Linux/Virtual/VirtualRemote.h"

namespace morvala::lnx {

// The I/O side of the virtual Bluetooth port: one thread polls every listener, link and channel
// socket of this process and hands what arrives to the main queue.
class VirtualBluetooth::Air : public std::enable_shared_from_this<Air> {
public:
    Air(Dispatch& d, air::Identity own) : dispatch(d), identity(std::move(own)) {}

    void start();
    void stop();
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
    }
    std::shared_ptr<VirtualRemote> remoteFor(const std::string& address);  // under the lock
    void addChannel(const std::shared_ptr<VirtualChannel>& channel) {
        {
            std::lock_guard lock(mutex);
            channels.push_back(channel);
        }
        wake();
    }
    // Listens on the endpoint unless this process does already; a name another program holds
    // is logged once, and the registration stays without effect.
    void listen(const std::string& endpoint, int& fd);  // under the lock
    // Waits for the I/O thread to take the remote's link down.
    void awaitLinkDown(VirtualRemote& remote);

    Dispatch& dispatch;
    std::mutex mutex;
    std::condition_variable linkChanged;
    air::Identity identity;
    int wakeFd = -1;
    int linkListener = -1;
    int sdpListener = -1;
    std::map<std::uint16_t, int> psmListeners;
    Array records;
    std::vector<std::shared_ptr<ChannelRegistration>> channelRegistrations;
    bt::ChannelScreenSlot screen;
    std::map<std::string, std::shared_ptr<VirtualRemote>> remotes;
    std::vector<std::shared_ptr<VirtualChannel>> channels;

private:
    enum class Kind { LinkListener, SDPListener, PSMListener, Pending, Link, Channel, Wake };
    struct Pending {
        int fd;
        bool link;
        std::uint16_t psm;
        std::uint64_t deadline;
    };
    struct Watch {
        Kind kind;
        std::uint16_t psm = 0;
        std::shared_ptr<VirtualRemote> remote{};
        std::shared_ptr<VirtualChannel> channel{};
        int fd = -1;
    };

    void run();
    void accept(int listener, Kind kind, std::uint16_t psm);
    void greet(int fd);
    void greetLink(const Pending& pending, const Value& hello);
    void greetChannel(const Pending& pending, const Value& hello);
    void readChannel(const std::shared_ptr<VirtualChannel>& channel);
    void deliverWaiting(const std::shared_ptr<VirtualChannel>& channel);
    void linkDown(const std::shared_ptr<VirtualRemote>& remote);
    // Whether the screen refuses a channel that opened: it is closed on this thread then.
    bool screened(const std::shared_ptr<VirtualRemote>& remote, std::uint16_t psm);
    void announce(const std::shared_ptr<VirtualChannel>& channel);

    std::vector<Pending> pending_;  // I/O thread only
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    bool warnedTaken_ = false;
};

}  // namespace morvala::lnx
