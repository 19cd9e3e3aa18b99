/*
 * Reaches another device over sockets on the virtual air. Opening a channel first brings up the
 * device's link, then connects a second socket for the PSM and hands that one to a VirtualChannel.
 * The link fields are read and written under the air's lock, but connecting and waiting for
 * answers happen outside it, so the fields are checked again before a new link is stored. The air
 * is held weakly; once it is gone, the device reads as disconnected and has class 0.
 */
#include "Platform/Linux/Virtual/VirtualRemote.h"

#include <sys/socket.h>
#include <unistd.h>

#include "Platform/Linux/Virtual/VirtualAirTiming.h"
#include "Platform/Linux/Virtual/VirtualBluetoothAir.h"
#include "Platform/Linux/Virtual/VirtualChannel.h"

namespace morvala::lnx {

using air::kAnswerMilliseconds;

bool VirtualRemote::isConnected() const {
    auto air = air_.lock();
    if (!air) return false;
    std::lock_guard lock(air->mutex);
    return linkFd >= 0 && !linkClosing;
}

// shutdown() ends the traffic but keeps the descriptor open, so linkFd stays set here and
// linkClosing is what makes isConnected() say no. Without a link this succeeds at once.
bt::Status VirtualRemote::closeConnection() {
    auto air = air_.lock();
    if (!air) return bt::kSuccess;
    {
        std::lock_guard lock(air->mutex);
        if (linkFd < 0) return bt::kSuccess;
        linkClosing = true;
        shutdown(linkFd, SHUT_RDWR);
    }
    air->wake();
    air->awaitLinkDown(*this);
    return bt::kSuccess;
}

std::shared_ptr<bt::UserNotification> VirtualRemote::registerForDisconnectNotification(DisconnectCallback callback) {
    auto registration = std::make_shared<DisconnectRegistration>(std::move(callback));
    if (auto air = air_.lock()) {
        std::lock_guard lock(air->mutex);
        // unregister() just clears a flag, so dead entries are swept out here, at the next
        // registration.
        std::erase_if(registrations, [](const auto& r) { return !r->active(); });
        registrations.push_back(registration);
    }
    return registration;
}

bt::Status VirtualRemote::bringUpLink(VirtualBluetooth::Air& air) {
    air::Identity own;
    {
        std::lock_guard lock(air.mutex);
        if (linkFd >= 0 && !linkClosing) return bt::kSuccess;
        own = air.identity;
    }
    const int fd = air::connectTo(address_, air::linkEndpoint());
    if (fd < 0) return air::kStatusNoDevice;
    const auto peer = air::sendMessage(fd, air::helloOf(own)) ? air::identityFromHello(air::receiveMessage(fd, kAnswerMilliseconds))
                                                              : std::nullopt;
    // A failed send, a hello that yields no identity and a hello from another address all end
    // here, before any field has changed.
    if (!peer || peer->address != address_) {
        close(fd);
        return air::kStatusTimeout;
    }
    {
        std::lock_guard lock(air.mutex);
        if (linkFd >= 0) {
            close(fd);  // the other side's link came up meanwhile
        } else {
            linkFd = fd;
            linkClosing = false;
            name = peer->name;
            peerClassOfDevice = peer->classOfDevice;
        }
    }
    air.wake();
    return bt::kSuccess;
}

bt::Status VirtualRemote::openL2CAPChannelSync(std::shared_ptr<bt::L2CAPChannel>& channel, std::uint16_t psm, bt::ChannelDelegate* delegate) {
    auto air = air_.lock();
    if (!air) return air::kStatusNoDevice;
    if (const bt::Status status = bringUpLink(*air); status != bt::kSuccess) return status;

    const int fd = air::connectTo(address_, air::psmEndpoint(psm));
    if (fd < 0) return air::kStatusNotOpen;
    std::string own;
    {
        std::lock_guard lock(air->mutex);
        own = air->identity.address;
    }
    // The far end must answer with status 0. Until the VirtualChannel takes over fd, a failure has
    // to close it here, and channel is left as the caller passed it.
    const bool accepted = air::sendMessage(fd, Value(Dictionary{{"address", Value(own)}})) &&
                          air::receiveMessage(fd, kAnswerMilliseconds)["status"] == Value(0);
    if (!accepted) {
        close(fd);
        return air::kStatusNotOpen;
    }
    auto made = std::make_shared<VirtualChannel>(air, shared_from_this(), fd, psm, false);
    air->addChannel(made);
    channel = made;
    made->setDelegate(delegate);
    return bt::kSuccess;
}

std::string VirtualRemote::nameOrAddress() const {
    auto air = air_.lock();
    if (!air) return address_;
    std::lock_guard lock(air->mutex);
    return name.empty() ? address_ : name;
}

// Bits 8 to 12: for a class of 0x2508 the shift gives 0x25 and the mask leaves 5.
std::uint32_t VirtualRemote::deviceClassMajor() const { return classOfDevice() >> 8 & 0x1F; }

std::uint32_t VirtualRemote::classOfDevice() const {
    auto air = air_.lock();
    if (!air) return 0;
    std::lock_guard lock(air->mutex);
    return peerClassOfDevice;
}

}  // namespace morvala::lnx
