/*
 * Runs the I/O thread behind the virtual Bluetooth port. Each round it rebuilds its poll set from
 * the listeners, links, channels and greetings on hand, sleeps until a socket or a due greeting
 * wakes it, then handles what is ready. An accepted socket waits in pending_ for its hello and
 * then becomes a link or a channel; an SDP connection is answered and closed at once. State shared
 * with other threads is guarded by the air's mutex, and callbacks are posted to the main queue
 * without holding it.
 */
#include "Platform/Linux/Virtual/VirtualBluetoothAir.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "Foundation/Log.h"
#include "Platform/BluetoothAddress.h"
#include "Platform/Linux/Sockets/SeqpacketReceive.h"
#include "Platform/Linux/Virtual/VirtualAirTiming.h"

namespace morvala::lnx {

using air::kAnswerMilliseconds;
using air::nowMilliseconds;

namespace {

// Packets are read on the air's one thread into one buffer.
Data& packetBuffer() {
    // One buffer serves all channels, so a packet must be copied out before the next receive
    // overwrites it.
    static thread_local Data buffer(air::kMaxPacket);
    return buffer;
}

}  // namespace

void VirtualBluetooth::Air::start() {
    // Must exist before listen() below, which writes to it through wake().
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    {
        std::lock_guard lock(mutex);
        listen(air::linkEndpoint(), linkListener);
    }
    // The thread holds a plain pointer to this object, so stop() has to join it before the object
    // goes.
    thread_ = std::thread([this] { run(); });
}

void VirtualBluetooth::Air::stop() {
    // The flag is set before the wake, or the thread could check it too early and go back to sleep
    // in poll.
    stopping_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    // Taken after the join: run() needs this mutex to finish its round, so joining while holding
    // it would deadlock. With the thread gone, its sockets and pending_ may be touched from here.
    std::lock_guard lock(mutex);
    for (const auto& channel : channels) channel->closedOnAir();
    channels.clear();
    for (auto& [address, remote] : remotes) {
        if (remote->linkFd >= 0) close(remote->linkFd);
        remote->linkFd = -1;
    }
    for (int fd : {linkListener, sdpListener, wakeFd}) {
        if (fd >= 0) close(fd);
    }
    for (const auto& [psm, fd] : psmListeners) {
        if (fd >= 0) close(fd);
    }
    for (const auto& p : pending_) close(p.fd);
    channelRegistrations.clear();
}

void VirtualBluetooth::Air::listen(const std::string& endpoint, int& fd) {
    // A listener that is already open is kept. A failed attempt leaves fd negative, so a later
    // call tries again.
    if (fd >= 0) return;
    fd = air::listenOn(identity.address, endpoint);
    if (fd < 0 && !warnedTaken_) {
        warnedTaken_ = true;
        Log::info("Another program of this user is at %@ on the virtual Bluetooth air already", identity.address);
    }
    // A poll already under way doesn't know the new listener; waking it makes the next round
    // include it.
    wake();
}

std::shared_ptr<VirtualRemote> VirtualBluetooth::Air::remoteFor(const std::string& address) {
    // The lookup inserts an empty pointer for a new address, which is filled at once, so callers
    // asking for one address share one object and its link state. The remote gets a weak pointer
    // back, as a strong one would form a cycle with this map.
    auto& remote = remotes[address];
    if (!remote) remote = std::make_shared<VirtualRemote>(weak_from_this(), address);
    return remote;
}

// Waiting releases the mutex, which linkDown() needs to make progress. It must not be called on
// the I/O thread, which would wait for itself. The wait can also end by timeout or stop, so a
// return does not prove that the link is down.
void VirtualBluetooth::Air::awaitLinkDown(VirtualRemote& remote) {
    std::unique_lock lock(mutex);
    linkChanged.wait_for(lock, std::chrono::milliseconds(kAnswerMilliseconds), [&] { return remote.linkFd < 0 || stopping_; });
}

void VirtualBluetooth::Air::run() {
    std::vector<pollfd> fds;
    std::vector<Watch> watches;
    while (!stopping_) {
        fds.clear();
        watches.clear();
        // Skips sockets that aren't open and fills both vectors together, so watches[i] always
        // describes fds[i].
        auto watch = [&](int fd, short events, Watch w) {
            if (fd < 0) return;
            fds.push_back({fd, events, 0});
            w.fd = fd;
            watches.push_back(std::move(w));
        };
        watch(wakeFd, POLLIN, {Kind::Wake});
        {
            // The lock covers building the set but not the poll. The watches hold shared pointers,
            // so remotes and channels outlive their removal from the lists during the round.
            std::lock_guard lock(mutex);
            watch(linkListener, POLLIN, {Kind::LinkListener});
            watch(sdpListener, POLLIN, {Kind::SDPListener});
            for (const auto& [psm, fd] : psmListeners) watch(fd, POLLIN, {Kind::PSMListener, psm});
            for (const auto& [address, remote] : remotes) watch(remote->linkFd, POLLIN, {Kind::Link, 0, remote});
            for (const auto& channel : channels) {
                // POLLOUT is asked for only with data queued; an idle socket is nearly always
                // writable and would keep the loop spinning.
                watch(channel->fd(), static_cast<short>(POLLIN | (channel->wantsToWrite() ? POLLOUT : 0)), {Kind::Channel, 0, nullptr, channel});
            }
        }
        for (const auto& p : pending_) watch(p.fd, POLLIN, {Kind::Pending});

        const std::uint64_t now = nowMilliseconds();
        // Only a greeting that is due wakes the thread by time; everything else wakes it by its socket.
        int timeout = -1;
        for (const auto& p : pending_) {
            // The comparison comes first because the subtraction is unsigned and would wrap for a
            // past deadline. With deadlines 200 ms ahead and 50 ms past, the values are 200 and 0,
            // and poll returns at once.
            const int left = p.deadline > now ? static_cast<int>(p.deadline - now) : 0;
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        // An interrupted poll leaves every revents at the zero it was given, so the loop below
        // does nothing and the set is rebuilt.
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;

        for (std::size_t i = 0; i < fds.size() && !stopping_; ++i) {
            if (fds[i].revents == 0) continue;
            Watch& w = watches[i];
            switch (w.kind) {
                case Kind::Wake: {
                    std::uint64_t count;
                    // One read resets the counter: three wakes before it add up to 3 and cost a
                    // single round.
                    [[maybe_unused]] const ssize_t got = read(wakeFd, &count, sizeof count);
                    break;
                }
                case Kind::LinkListener:
                case Kind::SDPListener:
                case Kind::PSMListener: accept(w.fd, w.kind, w.psm); break;
                case Kind::Pending: greet(w.fd); break;
                case Kind::Link: {
                    char byte;
                    // After the hello a link serves as a sign of life: a byte that arrives is
                    // dropped, while the end of the stream or a real error takes the link down.
                    const ssize_t got = recv(w.fd, &byte, 1, MSG_DONTWAIT);
                    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) linkDown(w.remote);
                    break;
                }
                case Kind::Channel:
                    if (fds[i].revents & POLLOUT) w.channel->flushQueue();
                    // Hang-ups and errors go through the read as well, which is where the end of a
                    // channel is noticed.
                    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) readChannel(w.channel);
                    break;
            }
        }
        // Sockets that said nothing in time.
        const std::uint64_t later = nowMilliseconds();
        // Runs after the sockets were served, so a hello that arrived right at its deadline has
        // already left pending_ and is not cut off.
        std::erase_if(pending_, [&](const Pending& p) {
            if (p.deadline > later) return false;
            close(p.fd);
            return true;
        });
    }
}

void VirtualBluetooth::Air::accept(int listener, Kind kind, std::uint16_t psm) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!air::peerIsOwnUser(fd)) {
        close(fd);
        return;
    }
    if (kind == Kind::SDPListener) {
        // The records, then the end: a reader needs nothing else.
        Value answer;
        {
            // The answer is built under the lock and sent after its release, so a slow reader
            // doesn't hold up other threads.
            std::lock_guard lock(mutex);
            answer = Value(Dictionary{{"records", Value(records)}});
        }
        air::sendMessage(fd, answer);
        close(fd);
        return;
    }
    // The hello may not have arrived yet, so the socket is polled with a deadline instead of being
    // read here.
    pending_.push_back({fd, kind == Kind::LinkListener, psm, nowMilliseconds() + kAnswerMilliseconds});
}

void VirtualBluetooth::Air::greet(int fd) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [fd](const Pending& p) { return p.fd == fd; });
    if (it == pending_.end()) return;
    // Copied because the erase invalidates the iterator. From here the greeting function owns the
    // socket and must store or close it.
    const Pending pending = *it;
    pending_.erase(it);
    const Value hello = air::receiveMessage(fd, 0);
    if (pending.link) greetLink(pending, hello);
    else greetChannel(pending, hello);
}

void VirtualBluetooth::Air::greetLink(const Pending& pending, const Value& hello) {
    const auto peer = air::identityFromHello(hello);
    std::unique_lock lock(mutex);
    if (!peer || peer->address == identity.address) {
        close(pending.fd);
        return;
    }
    auto remote = remoteFor(peer->address);
    // One link between two devices: a second attempt is refused.
    if (remote->linkFd >= 0 || !air::sendMessage(pending.fd, air::helloOf(identity))) {
        close(pending.fd);
        return;
    }
    remote->linkFd = pending.fd;
    remote->linkClosing = false;
    remote->name = peer->name;
    remote->peerClassOfDevice = peer->classOfDevice;
}

void VirtualBluetooth::Air::greetChannel(const Pending& pending, const Value& hello) {
    const auto address = bt::parseAddress(hello["address"].stringValue());
    std::shared_ptr<VirtualRemote> remote;
    {
        std::lock_guard lock(mutex);
        // Parsing and formatting again brings the peer's spelling of the address to one form
        // before the lookup.
        auto found = address ? remotes.find(bt::formatAddress(*address)) : remotes.end();
        if (found != remotes.end() && found->second->linkFd >= 0 && !found->second->linkClosing) remote = found->second;
    }
    // A channel comes over a link: without one it is refused.
    if (!remote || !air::sendMessage(pending.fd, Value(Dictionary{{"status", Value(0)}}))) {
        close(pending.fd);
        return;
    }
    // The peer has its status 0 by now, so to it a screened channel looks like one that opened and
    // then closed.
    if (screened(remote, pending.psm)) {
        close(pending.fd);
        return;
    }
    auto channel = std::make_shared<VirtualChannel>(shared_from_this(), remote, pending.fd, pending.psm, true);
    {
        std::lock_guard lock(mutex);
        // The link cannot have been taken down since the check above, because linkDown() runs on
        // this same thread.
        channels.push_back(channel);
    }
    announce(channel);
}

bool VirtualBluetooth::Air::screened(const std::shared_ptr<VirtualRemote>& remote, std::uint16_t psm) {
    if (!screen.isSet()) return false;
    return screen.refuses({psm, remote->addressString(), remote->nameOrAddress(), remote->isPaired(), remote->deviceClassMajor()});
}

void VirtualBluetooth::Air::announce(const std::shared_ptr<VirtualChannel>& channel) {
    dispatch.mainQueue().async([self = shared_from_this(), channel] {
        // Its host closed it while it waited its turn: there is nothing to decide, and a burst of
        // short-lived channels must cost a busy main queue nothing more.
        if (channel->fd() < 0) return;
        std::vector<std::shared_ptr<ChannelRegistration>> registrations;
        {
            std::lock_guard lock(self->mutex);
            // Callbacks run on a copy without the lock, so they may use the port themselves. One
            // registered meanwhile misses this channel; one unregistered meanwhile is skipped by
            // the active() check.
            registrations = self->channelRegistrations;
        }
        for (const auto& r : registrations) {
            if (r->active() && r->psm == channel->PSM()) r->callback(*r, channel);
        }
    });
}

void VirtualBluetooth::Air::readChannel(const std::shared_ptr<VirtualChannel>& channel) {
    Data& buffer = packetBuffer();
    std::size_t got = 0;
    switch (receivePacket(channel->fd(), buffer.data(), buffer.size(), got, MSG_DONTWAIT)) {
        // Takes one packet per call, cut to the length received; poll reports the socket again if
        // more is waiting, so a busy channel cannot starve the others.
        case Received::kPacket: channel->received(Data(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got))); return;
        case Received::kNothingYet: return;
        case Received::kEnd: break;
    }
    {
        std::lock_guard lock(mutex);
        std::erase(channels, channel);
    }
    channel->closedOnAir();
}

void VirtualBluetooth::Air::deliverWaiting(const std::shared_ptr<VirtualChannel>& channel) {
    Data& buffer = packetBuffer();
    std::size_t got = 0;
    // Stops at the first result that isn't a packet; MSG_DONTWAIT keeps an empty socket from
    // blocking the thread.
    while (receivePacket(channel->fd(), buffer.data(), buffer.size(), got, MSG_DONTWAIT) == Received::kPacket) {
        channel->received(Data(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got)));
    }
}

void VirtualBluetooth::Air::linkDown(const std::shared_ptr<VirtualRemote>& remote) {
    std::vector<std::shared_ptr<VirtualChannel>> closing;
    std::vector<std::shared_ptr<DisconnectRegistration>> registrations;
    {
        std::lock_guard lock(mutex);
        if (remote->linkFd < 0) return;
        close(remote->linkFd);
        // Reset under the same lock as the close, since the system may soon give that descriptor
        // number to another socket.
        remote->linkFd = -1;
        remote->linkClosing = false;
        for (const auto& c : channels) {
            if (c->remote() == remote) closing.push_back(c);
        }
        std::erase_if(channels, [&](const auto& c) { return c->remote() == remote; });
        registrations = remote->registrations;
    }
    // Wakes awaitLinkDown(), whose condition holds now that linkFd is negative.
    linkChanged.notify_all();
    // The channels go first, as they do when a baseband link drops; what the peer wrote on them
    // before it dropped the link (a last all-keys-up report) is still delivered.
    for (const auto& c : closing) {
        deliverWaiting(c);
        c->closedOnAir();
    }
    for (const auto& r : registrations) {
        dispatch.mainQueue().async([r, remote] {
            // Checked when the task runs, as the registration may be withdrawn while it is queued.
            if (r->active()) r->callback(*r, *remote);
        });
    }
}

}  // namespace morvala::lnx
