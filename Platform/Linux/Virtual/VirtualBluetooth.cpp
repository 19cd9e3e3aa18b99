#include "Platform/Linux/Virtual/VirtualBluetooth.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "Foundation/Log.h"
#include "Platform/BluetoothAddress.h"

namespace morvala::lnx {

namespace {

constexpr int kAnswerMilliseconds = 2000;
// What writeAsync keeps for a peer that does not read, before it refuses more.
constexpr std::size_t kMaxQueuedBytes = 1 << 20;

std::uint64_t nowMilliseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Waits until the socket takes the packet; false when it is closed or stays full.
bool sendBlocking(int fd, const std::uint8_t* bytes, std::size_t length) {
    for (;;) {
        const ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == static_cast<ssize_t>(length)) return true;
        if (sent >= 0 || (errno != EAGAIN && errno != EINTR)) return false;
        pollfd wait{fd, POLLOUT, 0};
        if (poll(&wait, 1, kAnswerMilliseconds) == 0) return false;
    }
}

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

class VirtualRecord final : public bt::SDPServiceRecord {};

class VirtualController final : public bt::HostController {
public:
    explicit VirtualController(std::shared_ptr<VirtualBluetooth::Air> air) : air_(std::move(air)) {}
    int powerState() const override { return 1; }
    bt::Status setClassOfDevice(std::uint32_t classOfDevice, double seconds) override;

private:
    std::shared_ptr<VirtualBluetooth::Air> air_;
};

}  // namespace

class VirtualChannel;

// A device at the other end of the air. Its link is the socket on the other device's link
// endpoint, or on ours; it is up while that socket is open.
class VirtualRemote final : public bt::RemoteDevice, public std::enable_shared_from_this<VirtualRemote> {
public:
    VirtualRemote(std::weak_ptr<VirtualBluetooth::Air> air, std::string address) : air_(std::move(air)), address_(std::move(address)) {}

    bool isConnected() const override;
    bt::Status closeConnection() override;
    std::shared_ptr<bt::UserNotification> registerForDisconnectNotification(DisconnectCallback callback) override;
    bt::Status openL2CAPChannelSync(std::shared_ptr<bt::L2CAPChannel>& channel, std::uint16_t psm, bt::ChannelDelegate* delegate) override;
    std::string nameOrAddress() const override;
    std::string addressString() const override { return address_; }
    std::uint32_t deviceClassMajor() const override;

    // Under the air's lock.
    int linkFd = -1;
    bool linkClosing = false;
    std::string name;
    std::uint32_t classOfDevice = 0;
    std::vector<std::shared_ptr<DisconnectRegistration>> registrations;

private:
    bt::Status bringUpLink(VirtualBluetooth::Air& air);

    std::weak_ptr<VirtualBluetooth::Air> air_;
    const std::string address_;
};

// One L2CAP channel: a socket on the air. Only the I/O thread closes the socket; everyone else
// shuts it down, which the I/O thread then sees.
class VirtualChannel final : public bt::L2CAPChannel, public std::enable_shared_from_this<VirtualChannel> {
public:
    VirtualChannel(std::shared_ptr<VirtualBluetooth::Air> air, std::shared_ptr<VirtualRemote> remote, int fd, std::uint16_t psm,
                   bool incoming)
        : air_(std::move(air)), remote_(std::move(remote)), fd_(fd), psm_(psm), incoming_(incoming) {}

    std::uint16_t PSM() const override { return psm_; }
    bool isIncoming() const override { return incoming_; }
    std::shared_ptr<bt::RemoteDevice> device() const override { return remote_; }
    void setDelegate(bt::ChannelDelegate* delegate) override;
    bt::Status closeChannel() override;
    bt::Status writeSync(const void* data, std::uint16_t length) override;
    bt::Status writeAsync(const void* data, std::uint16_t length, void* refcon) override;

    const std::shared_ptr<VirtualRemote>& remote() const { return remote_; }
    int fd() const { return fd_.load(); }
    bool wantsToWrite() {
        std::lock_guard lock(ioMutex_);
        return !queue_.empty();
    }
    // I/O thread.
    void received(Data bytes) { post(std::move(bytes)); }
    void flushQueue();
    void closedOnAir();

private:
    struct Closed {};
    using Event = std::variant<Data, Closed>;
    void post(Event event);
    void drain();

    std::shared_ptr<VirtualBluetooth::Air> air_;
    const std::shared_ptr<VirtualRemote> remote_;
    std::atomic<int> fd_;
    const std::uint16_t psm_;
    const bool incoming_;
    std::atomic<bool> closing_{false};

    std::mutex ioMutex_;  // the socket while it is written or closed, and the queue
    std::deque<Data> queue_;
    std::size_t queuedBytes_ = 0;

    // Main queue only.
    bt::ChannelDelegate* delegate_ = nullptr;
    bool openCompletePending_ = true;
    bool closeReported_ = false;
    bool draining_ = false;
    std::deque<Event> inbox_;
};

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
    void linkDown(const std::shared_ptr<VirtualRemote>& remote);
    void announce(const std::shared_ptr<VirtualChannel>& channel);

    std::vector<Pending> pending_;  // I/O thread only
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    bool warnedTaken_ = false;
};

// ---- Air ----

void VirtualBluetooth::Air::start() {
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    {
        std::lock_guard lock(mutex);
        listen(air::linkEndpoint(), linkListener);
    }
    thread_ = std::thread([this] { run(); });
}

void VirtualBluetooth::Air::stop() {
    stopping_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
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
    if (fd >= 0) return;
    fd = air::listenOn(identity.address, endpoint);
    if (fd < 0 && !warnedTaken_) {
        warnedTaken_ = true;
        Log::info("Another program of this user is at %@ on the virtual Bluetooth air already", identity.address);
    }
    wake();
}

std::shared_ptr<VirtualRemote> VirtualBluetooth::Air::remoteFor(const std::string& address) {
    auto& remote = remotes[address];
    if (!remote) remote = std::make_shared<VirtualRemote>(weak_from_this(), address);
    return remote;
}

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
        auto watch = [&](int fd, short events, Watch w) {
            if (fd < 0) return;
            fds.push_back({fd, events, 0});
            w.fd = fd;
            watches.push_back(std::move(w));
        };
        watch(wakeFd, POLLIN, {Kind::Wake});
        {
            std::lock_guard lock(mutex);
            watch(linkListener, POLLIN, {Kind::LinkListener});
            watch(sdpListener, POLLIN, {Kind::SDPListener});
            for (const auto& [psm, fd] : psmListeners) watch(fd, POLLIN, {Kind::PSMListener, psm});
            for (const auto& [address, remote] : remotes) watch(remote->linkFd, POLLIN, {Kind::Link, 0, remote});
            for (const auto& channel : channels) {
                watch(channel->fd(), static_cast<short>(POLLIN | (channel->wantsToWrite() ? POLLOUT : 0)), {Kind::Channel, 0, nullptr, channel});
            }
        }
        for (const auto& p : pending_) watch(p.fd, POLLIN, {Kind::Pending});

        const std::uint64_t now = nowMilliseconds();
        int timeout = 1000;
        for (const auto& p : pending_) timeout = std::min<int>(timeout, p.deadline > now ? static_cast<int>(p.deadline - now) : 0);
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;

        for (std::size_t i = 0; i < fds.size() && !stopping_; ++i) {
            if (fds[i].revents == 0) continue;
            Watch& w = watches[i];
            switch (w.kind) {
                case Kind::Wake: {
                    std::uint64_t count;
                    [[maybe_unused]] const ssize_t got = read(wakeFd, &count, sizeof count);
                    break;
                }
                case Kind::LinkListener:
                case Kind::SDPListener:
                case Kind::PSMListener: accept(w.fd, w.kind, w.psm); break;
                case Kind::Pending: greet(w.fd); break;
                case Kind::Link: {
                    char byte;
                    const ssize_t got = recv(w.fd, &byte, 1, MSG_DONTWAIT);
                    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) linkDown(w.remote);
                    break;
                }
                case Kind::Channel:
                    if (fds[i].revents & POLLOUT) w.channel->flushQueue();
                    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) readChannel(w.channel);
                    break;
            }
        }
        // Sockets that said nothing in time.
        const std::uint64_t later = nowMilliseconds();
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
            std::lock_guard lock(mutex);
            answer = Value(Dictionary{{"records", Value(records)}});
        }
        air::sendMessage(fd, answer);
        close(fd);
        return;
    }
    pending_.push_back({fd, kind == Kind::LinkListener, psm, nowMilliseconds() + kAnswerMilliseconds});
}

void VirtualBluetooth::Air::greet(int fd) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [fd](const Pending& p) { return p.fd == fd; });
    if (it == pending_.end()) return;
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
    remote->classOfDevice = peer->classOfDevice;
}

void VirtualBluetooth::Air::greetChannel(const Pending& pending, const Value& hello) {
    const auto address = bt::parseAddress(hello["address"].stringValue());
    std::shared_ptr<VirtualRemote> remote;
    {
        std::lock_guard lock(mutex);
        auto found = address ? remotes.find(bt::formatAddress(*address)) : remotes.end();
        if (found != remotes.end() && found->second->linkFd >= 0 && !found->second->linkClosing) remote = found->second;
    }
    // A channel comes over a link: without one it is refused.
    if (!remote || !air::sendMessage(pending.fd, Value(Dictionary{{"status", Value(0)}}))) {
        close(pending.fd);
        return;
    }
    auto channel = std::make_shared<VirtualChannel>(shared_from_this(), remote, pending.fd, pending.psm, true);
    {
        std::lock_guard lock(mutex);
        channels.push_back(channel);
    }
    announce(channel);
}

void VirtualBluetooth::Air::announce(const std::shared_ptr<VirtualChannel>& channel) {
    dispatch.mainQueue().async([self = shared_from_this(), channel] {
        std::vector<std::shared_ptr<ChannelRegistration>> registrations;
        {
            std::lock_guard lock(self->mutex);
            registrations = self->channelRegistrations;
        }
        for (const auto& r : registrations) {
            if (r->active() && r->psm == channel->PSM()) r->callback(*r, channel);
        }
    });
}

void VirtualBluetooth::Air::readChannel(const std::shared_ptr<VirtualChannel>& channel) {
    static thread_local Data buffer(air::kMaxPacket);
    const ssize_t got = recv(channel->fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got > 0) {
        channel->received(Data(buffer.begin(), buffer.begin() + got));
        return;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    {
        std::lock_guard lock(mutex);
        std::erase(channels, channel);
    }
    channel->closedOnAir();
}

void VirtualBluetooth::Air::linkDown(const std::shared_ptr<VirtualRemote>& remote) {
    std::vector<std::shared_ptr<VirtualChannel>> closing;
    std::vector<std::shared_ptr<DisconnectRegistration>> registrations;
    {
        std::lock_guard lock(mutex);
        if (remote->linkFd < 0) return;
        close(remote->linkFd);
        remote->linkFd = -1;
        remote->linkClosing = false;
        for (const auto& c : channels) {
            if (c->remote() == remote) closing.push_back(c);
        }
        std::erase_if(channels, [&](const auto& c) { return c->remote() == remote; });
        registrations = remote->registrations;
    }
    linkChanged.notify_all();
    // The channels go first, as they do when a baseband link drops.
    for (const auto& c : closing) c->closedOnAir();
    for (const auto& r : registrations) {
        dispatch.mainQueue().async([r, remote] {
            if (r->active()) r->callback(*r, *remote);
        });
    }
}

// ---- VirtualChannel ----

void VirtualChannel::setDelegate(bt::ChannelDelegate* delegate) {
    delegate_ = delegate;
    if (delegate) air_->dispatch.mainQueue().async([self = shared_from_this()] { self->drain(); });
}

void VirtualChannel::post(Event event) {
    air_->dispatch.mainQueue().async([self = shared_from_this(), event = std::move(event)]() mutable {
        // A channel closed before its open completed reports only the close.
        if (std::holds_alternative<Closed>(event)) self->openCompletePending_ = false;
        self->inbox_.push_back(std::move(event));
        self->drain();
    });
}

void VirtualChannel::drain() {
    if (draining_) return;
    draining_ = true;
    auto self = shared_from_this();  // a callback may let go of the channel
    while (delegate_) {
        if (openCompletePending_) {
            openCompletePending_ = false;
            delegate_->l2capChannelOpenComplete(*this, bt::kSuccess);
            continue;
        }
        if (inbox_.empty()) break;
        Event event = std::move(inbox_.front());
        inbox_.pop_front();
        if (const Data* bytes = std::get_if<Data>(&event)) {
            if (!closing_) delegate_->l2capChannelData(*this, bytes->data(), bytes->size());
        } else if (!closeReported_) {
            closeReported_ = true;
            delegate_->l2capChannelClosed(*this);
        }
    }
    draining_ = false;
}

bt::Status VirtualChannel::closeChannel() {
    if (closing_.exchange(true)) return bt::kSuccess;
    const int fd = fd_.load();
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
    air_->wake();
    return bt::kSuccess;
}

void VirtualChannel::closedOnAir() {
    {
        std::lock_guard lock(ioMutex_);
        const int fd = fd_.exchange(-1);
        if (fd < 0) return;
        close(fd);
        queue_.clear();
        queuedBytes_ = 0;
    }
    post(Closed{});
}

bt::Status VirtualChannel::writeSync(const void* data, std::uint16_t length) {
    if (length == 0) return air::kStatusBadArgument;
    std::lock_guard lock(ioMutex_);
    const int fd = fd_.load();
    if (fd < 0 || closing_) return air::kStatusNotOpen;
    for (; !queue_.empty(); queue_.pop_front()) {
        if (!sendBlocking(fd, queue_.front().data(), queue_.front().size())) return air::kStatusNotOpen;
        queuedBytes_ -= queue_.front().size();
    }
    return sendBlocking(fd, static_cast<const std::uint8_t*>(data), length) ? bt::kSuccess : air::kStatusNotOpen;
}

bt::Status VirtualChannel::writeAsync(const void* data, std::uint16_t length, void*) {
    if (length == 0) return air::kStatusBadArgument;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    {
        std::lock_guard lock(ioMutex_);
        const int fd = fd_.load();
        if (fd < 0 || closing_) return air::kStatusNotOpen;
        if (queue_.empty()) {
            const ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent == length) return bt::kSuccess;
            if (sent >= 0 || errno != EAGAIN) return air::kStatusNotOpen;
        }
        if (queuedBytes_ + length > kMaxQueuedBytes) return air::kStatusNoSpace;
        queue_.emplace_back(bytes, bytes + length);
        queuedBytes_ += length;
    }
    air_->wake();  // to wait for room
    return bt::kSuccess;
}

void VirtualChannel::flushQueue() {
    std::lock_guard lock(ioMutex_);
    const int fd = fd_.load();
    while (fd >= 0 && !queue_.empty()) {
        const Data& next = queue_.front();
        const ssize_t sent = send(fd, next.data(), next.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EAGAIN) return;
        queuedBytes_ -= next.size();
        queue_.pop_front();
    }
}

// ---- VirtualRemote ----

bool VirtualRemote::isConnected() const {
    auto air = air_.lock();
    if (!air) return false;
    std::lock_guard lock(air->mutex);
    return linkFd >= 0 && !linkClosing;
}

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
            classOfDevice = peer->classOfDevice;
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

std::uint32_t VirtualRemote::deviceClassMajor() const {
    auto air = air_.lock();
    if (!air) return 0;
    std::lock_guard lock(air->mutex);
    return classOfDevice >> 8 & 0x1F;
}

// ---- VirtualController ----

namespace {
bt::Status VirtualController::setClassOfDevice(std::uint32_t classOfDevice, double) {
    // The air has no inquiry: the class travels in the hello of each link.
    std::lock_guard lock(air_->mutex);
    air_->identity.classOfDevice = classOfDevice & 0xFFFFFF;
    return bt::kSuccess;
}
}  // namespace

// ---- VirtualBluetooth ----

VirtualBluetooth::VirtualBluetooth(Dispatch& dispatch, air::Identity identity) : air_(std::make_shared<Air>(dispatch, std::move(identity))) {
    air_->start();
}

VirtualBluetooth::~VirtualBluetooth() { air_->stop(); }

const air::Identity& VirtualBluetooth::identity() const { return air_->identity; }

std::shared_ptr<bt::HostController> VirtualBluetooth::defaultController() { return std::make_shared<VirtualController>(air_); }

bt::Status VirtualBluetooth::addServiceDict(const Value& serviceDictionary, bt::ServiceRecordRef& record) {
    if (!serviceDictionary.isDictionary() || serviceDictionary.count() == 0) return air::kStatusBadArgument;
    std::lock_guard lock(air_->mutex);
    record = static_cast<bt::ServiceRecordRef>(0x10000 + air_->records.size());
    Value published = serviceDictionary;
    published.set("0x0000", Value(Dictionary{{"uint32", Value(static_cast<long long>(record))}}));
    air_->records.push_back(published);
    air_->listen(air::psmEndpoint(air::kPSMSDP), air_->sdpListener);
    return bt::kSuccess;
}

std::shared_ptr<bt::SDPServiceRecord> VirtualBluetooth::serviceRecordWithRef(bt::ServiceRecordRef record) {
    std::lock_guard lock(air_->mutex);
    if (record < 0x10000 || record - 0x10000 >= air_->records.size()) return nullptr;
    return std::make_shared<VirtualRecord>();
}

std::shared_ptr<bt::UserNotification> VirtualBluetooth::registerForChannelOpenNotifications(ChannelOpenCallback callback, std::uint16_t psm,
                                                                                           bt::ChannelDirection) {
    auto registration = std::make_shared<ChannelRegistration>(std::move(callback), psm);
    std::lock_guard lock(air_->mutex);
    air_->listen(air::psmEndpoint(psm), air_->psmListeners.try_emplace(psm, -1).first->second);
    air_->channelRegistrations.push_back(registration);
    return registration;
}

std::shared_ptr<bt::RemoteDevice> VirtualBluetooth::deviceWithAddressString(const std::string& address) {
    const auto parsed = bt::parseAddress(address);
    if (!parsed) return nullptr;
    std::lock_guard lock(air_->mutex);
    return air_->remoteFor(bt::formatAddress(*parsed));
}

std::optional<Array> VirtualBluetooth::serviceRecordsOf(const std::string& address) {
    const auto parsed = bt::parseAddress(address);
    if (!parsed) return std::nullopt;
    const int fd = air::connectTo(bt::formatAddress(*parsed), air::psmEndpoint(air::kPSMSDP));
    if (fd < 0) return std::nullopt;
    const Value answer = air::receiveMessage(fd, kAnswerMilliseconds);
    close(fd);
    if (!answer["records"].isArray()) return std::nullopt;
    return answer["records"].arrayValue();
}

}  // namespace morvala::lnx
