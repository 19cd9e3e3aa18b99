#include "Platform/Linux/Sockets/SocketLocalPort.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Foundation/Log.h"
#include "Platform/Linux/Sockets/SocketFrames.h"

namespace morvala::lnx {

namespace {

constexpr int kBacklog = 16;
constexpr std::size_t kReadChunk = 16 * 1024;
// What all connections together may hold: bytes read, requests with the main queue and replies
// not yet sent. Each connection holds at most one request and one reply, so only many
// connections at once come near it.
constexpr std::size_t kMaxBufferedInAll = 1024 * 1024;
constexpr std::uint64_t kMillisecond = 1'000'000;
constexpr std::uint64_t kSecond = 1000 * kMillisecond;
// How long a frame may take to arrive whole once it has begun.
constexpr std::uint64_t kFrameTimeout = 2 * kSecond;

// A connection's socket, shared with the main queue so that a reply goes out from there at once
// instead of through the I/O thread. Only the I/O thread closes it, under the lock.
struct Socket {
    explicit Socket(int f) : fd(f) {}
    std::mutex mutex;
    int fd;
    // What the main queue sent of a reply: all of it, or what the socket took without waiting.
    std::size_t sendNow(const Data& frame) {
        std::lock_guard lock(mutex);
        if (fd < 0) return frame.size();  // nobody to send to
        const ssize_t n = send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return n < 0 ? 0 : static_cast<std::size_t>(n);
    }
    void close() {
        std::lock_guard lock(mutex);
        ::close(fd);
        fd = -1;
    }
};

struct Outgoing {
    std::uint64_t client;
    std::size_t requestSize;  // header and payload of the request it answers
    Data frame;
};

struct Incoming {
    std::uint64_t client;
    std::shared_ptr<Socket> socket;
    frames::Header header;
    Data payload;
};

struct Client {
    std::shared_ptr<Socket> socket;
    frames::Reader in;
    Data out;
    // The size of the request that is with the main queue; 0 when none is. Until its reply has
    // been written, nothing more is read from the connection.
    std::size_t handed = 0;
    std::uint64_t frameStarted = 0;  // when the first byte of the frame in `in` came
    bool busy() const { return handed > 0 || !out.empty(); }
};

}  // namespace

// What the I/O thread and the main-queue tasks share; it outlives the port while tasks are queued.
struct SocketLocalPort::Shared {
    explicit Shared(MessagePorts::Callout c) : callout(std::move(c)), wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Shared() {
        if (wakeFd >= 0) close(wakeFd);
    }

    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wakeFd, &one, sizeof one);
    }
    void reply(std::uint64_t client, std::size_t requestSize, Data frame) {
        {
            std::lock_guard lock(outboxMutex);
            outbox.push_back({client, requestSize, std::move(frame)});
        }
        wake();
    }

    // Runs the requests that have arrived, one at a time and in arrival order, on the main queue.
    // No lock is held while the callout runs: a nested event loop inside it (a modal alert) runs
    // this again on the same thread, and that call leaves the waiting requests to the one below it.
    void runRequests() {
        std::unique_lock lock(requestsMutex);
        if (calloutRunning) return;
        calloutRunning = true;
        calloutThread = std::this_thread::get_id();
        while (!closed && !requests.empty()) {
            Incoming request = std::move(requests.front());
            requests.pop_front();
            lock.unlock();
            std::optional<Data> answer = callout(request.header.messageId, request.payload);
            // A reply without data is a frame of length 0; so is one too large to send.
            Data bytes = answer && answer->size() <= frames::kMaxMessageSize ? std::move(*answer) : Data{};
            const frames::Header header{static_cast<std::uint32_t>(bytes.size()), request.header.serial, request.header.messageId};
            Data frame = frames::encode(header, bytes);
            // The I/O thread sends what the socket did not take now, and reads on.
            frame.erase(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(request.socket->sendNow(frame)));
            reply(request.client, frames::kHeaderSize + request.payload.size(), std::move(frame));
            lock.lock();
        }
        calloutRunning = false;
        calloutDone.notify_all();
    }

    // Once closed, no callout starts; one running on another thread is waited for.
    void stopCallouts() {
        std::unique_lock lock(requestsMutex);
        closed = true;
        if (calloutThread != std::this_thread::get_id()) calloutDone.wait(lock, [this] { return !calloutRunning; });
    }

    MessagePorts::Callout callout;
    std::mutex requestsMutex;
    std::condition_variable calloutDone;
    std::deque<Incoming> requests;
    bool calloutRunning = false;
    std::thread::id calloutThread;
    bool closed = false;
    std::atomic<bool> stopping{false};
    int wakeFd;
    std::mutex outboxMutex;
    std::deque<Outgoing> outbox;
};

std::shared_ptr<SocketLocalPort> SocketLocalPort::create(Dispatch& dispatch, const std::string& name, MessagePorts::Callout callout) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!frames::abstractAddress(name, geteuid(), address, length)) return nullptr;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, kBacklog) != 0) {
        close(fd);
        return nullptr;
    }
    auto shared = std::make_shared<Shared>(std::move(callout));
    if (shared->wakeFd < 0) {
        close(fd);
        return nullptr;
    }
    return std::shared_ptr<SocketLocalPort>(new SocketLocalPort(dispatch, fd, std::move(shared)));
}

SocketLocalPort::SocketLocalPort(Dispatch& dispatch, int listenFd, std::shared_ptr<Shared> shared)
    : dispatch_(dispatch), listenFd_(listenFd), shared_(std::move(shared)), thread_([this] { serve(); }) {}

SocketLocalPort::~SocketLocalPort() {
    shared_->stopCallouts();
    shared_->stopping = true;
    shared_->wake();
    thread_.join();
    close(listenFd_);
}

// The I/O thread's state: the connections and what they have sent and are owed. Each connection
// is served one request at a time: its next frame is read only after the reply to the last one
// has been written, so a client that sends without reading its replies stalls itself only. A
// connection holds at most one frame: nothing past the frame it is reading is read.
class SocketLocalPort::Connections {
public:
    Connections(Dispatch& dispatch, int listenFd, std::shared_ptr<Shared> shared)
        : dispatch_(dispatch), listenFd_(listenFd), shared_(std::move(shared)) {}
    ~Connections() {
        for (auto& [id, client] : clients_) client.socket->close();
    }

    void run() {
        std::vector<pollfd> fds;
        std::vector<std::uint64_t> ids;
        while (!shared_->stopping) {
            fds.assign({{shared_->wakeFd, POLLIN, 0}, {listenFd_, POLLIN, 0}});
            ids.assign(2, 0);
            for (const auto& [id, client] : clients_) {
                const short events = client.busy() ? (client.out.empty() ? 0 : POLLOUT) : POLLIN;
                fds.push_back({client.socket->fd, events, 0});
                ids.push_back(id);
            }
            if (poll(fds.data(), fds.size(), pollTimeout()) < 0) {
                if (errno == EINTR) continue;
                Log::info("Message port stopped serving: poll failed (%d)", errno);
                return;
            }
            if (fds[0].revents & POLLIN) takeReplies();
            if (fds[1].revents & POLLIN) acceptClients();
            for (std::size_t i = 2; i < fds.size(); ++i) serviceClient(ids[i], fds[i].revents);
            dropStalledClients();
        }
    }

private:
    // Accepts every pending connection; processes of other users are turned away.
    void acceptClients() {
        for (;;) {
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) return;
            const std::optional<uid_t> uid = frames::peerUid(fd);
            if (!uid || *uid != geteuid()) {
                Log::info("Refused message port connection from user %ld", uid ? static_cast<long>(*uid) : -1L);
                close(fd);
                continue;
            }
            clients_[nextId_++].socket = std::make_shared<Socket>(fd);
        }
    }

    void takeReplies() {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = read(shared_->wakeFd, &count, sizeof count);
        std::deque<Outgoing> outbox;
        {
            std::lock_guard lock(shared_->outboxMutex);
            outbox.swap(shared_->outbox);
        }
        for (Outgoing& o : outbox) {
            buffered_ -= o.requestSize;
            auto it = clients_.find(o.client);
            if (it == clients_.end()) continue;  // the sender went away meanwhile
            Client& client = it->second;
            client.handed = 0;
            client.out = std::move(o.frame);
            buffered_ += client.out.size();
            if (!flush(o.client, client)) drop(o.client);
        }
    }

    void serviceClient(std::uint64_t id, short events) {
        auto it = clients_.find(id);
        if (it == clients_.end()) return;
        bool keep = true;
        if (events & POLLIN) keep = receive(id, it->second);
        else if (events & POLLOUT) keep = flush(id, it->second);
        else if (events & POLLHUP) keep = departed(id, it->second);
        else if (events & (POLLERR | POLLNVAL)) keep = false;
        if (!keep) drop(id);
    }

    // Sends the reply that is owed and then takes up the next request; false when the
    // connection is gone or broke the framing.
    bool flush(std::uint64_t id, Client& client) {
        while (!client.out.empty()) {
            const ssize_t n = send(client.socket->fd, client.out.data(), client.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
            if (n < 0) return departed(id, client);
            client.out.erase(client.out.begin(), client.out.begin() + n);
            buffered_ -= static_cast<std::size_t>(n);
        }
        return takeRequest(id, client);
    }

    // Reads the rest of the frame that is arriving and takes it up once whole; false to drop the
    // client. The sender's end is handled as its departure. The header and the rest are read one
    // after the other while the socket has them, without a poll between: a request is mostly
    // there whole when the first byte is.
    bool receive(std::uint64_t id, Client& client) {
        std::uint8_t chunk[kReadChunk];
        for (std::size_t wanted; (wanted = std::min(sizeof chunk, client.in.missing())) > 0;) {
            const ssize_t n = recv(client.socket->fd, chunk, wanted, MSG_DONTWAIT);
            if (n == 0) return departed(id, client);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
                break;
            }
            if (!makeRoom(id, static_cast<std::size_t>(n))) return false;
            if (client.in.buffered() == 0) client.frameStarted = dispatch_.now();
            client.in.append(chunk, static_cast<std::size_t>(n));
            buffered_ += static_cast<std::size_t>(n);
        }
        return takeRequest(id, client);
    }

    // A sender that quit before its requests were taken up: each whole request it sent is still
    // carried out; only the replies have nobody to go to. Always false: the connection is done.
    bool departed(std::uint64_t id, Client& client) {
        std::uint8_t chunk[kReadChunk];
        for (;;) {
            frames::Header header;
            Data payload;
            const frames::Reader::Status status = client.in.next(header, payload);
            if (status == frames::Reader::Status::kFrame) {
                // Its bytes stay counted until its reply is skipped.
                deliver(id, header, std::move(payload));
                continue;
            }
            if (status == frames::Reader::Status::kOversized) return false;
            const std::size_t wanted = std::min(sizeof chunk, client.in.missing());
            const ssize_t n = recv(client.socket->fd, chunk, wanted, MSG_DONTWAIT);
            if (n <= 0 && !(n < 0 && errno == EINTR)) return false;
            if (n < 0) continue;
            if (!makeRoom(id, static_cast<std::size_t>(n))) return false;
            client.in.append(chunk, static_cast<std::size_t>(n));
            buffered_ += static_cast<std::size_t>(n);
        }
    }

    // Hands the next whole request to the main queue unless one is being answered.
    bool takeRequest(std::uint64_t id, Client& client) {
        if (client.busy()) return true;
        frames::Header header;
        Data payload;
        switch (client.in.next(header, payload)) {
            case frames::Reader::Status::kNeedMore: return true;
            case frames::Reader::Status::kOversized:
                Log::info("Closed message port connection: a message of %u bytes is over the limit", header.length);
                return false;
            case frames::Reader::Status::kFrame: break;
        }
        // The bytes stay counted until the reply comes, even if the client goes meanwhile; with the
        // header counted, an empty request marks the connection busy too.
        client.handed = frames::kHeaderSize + payload.size();
        deliver(id, header, std::move(payload));
        return true;
    }

    void deliver(std::uint64_t id, frames::Header header, Data payload) {
        {
            std::lock_guard lock(shared_->requestsMutex);
            shared_->requests.push_back({id, clients_.at(id).socket, header, std::move(payload)});
        }
        dispatch_.mainQueue().async([shared = shared_] { shared->runRequests(); });
    }

    // Makes room for `bytes` more from `reader` within what all connections may hold together, by
    // closing the connections that hold most; false when `reader` holds most itself.
    bool makeRoom(std::uint64_t reader, std::size_t bytes) {
        while (buffered_ + bytes > kMaxBufferedInAll) {
            auto biggest = clients_.end();
            for (auto it = clients_.begin(); it != clients_.end(); ++it) {
                if (biggest == clients_.end() || held(it->second) > held(biggest->second)) biggest = it;
            }
            Log::info("Closed message port connection: the connections hold more than %zu bytes", kMaxBufferedInAll);
            if (biggest == clients_.end() || biggest->first == reader || held(biggest->second) == 0) return false;
            drop(biggest->first);
        }
        return true;
    }
    static std::size_t held(const Client& client) { return client.in.buffered() + client.out.size(); }

    // A frame that a sender started must be whole soon: the sending half gives itself one second.
    void dropStalledClients() {
        const std::uint64_t now = dispatch_.now();
        std::vector<std::uint64_t> stalled;
        for (const auto& [id, client] : clients_) {
            if (client.in.buffered() > 0 && now - client.frameStarted >= kFrameTimeout) stalled.push_back(id);
        }
        for (const std::uint64_t id : stalled) {
            Log::info("Closed message port connection: a message stayed incomplete for %d seconds", static_cast<int>(kFrameTimeout / kSecond));
            drop(id);
        }
    }
    // Until the first partial frame times out; -1 (no limit) when none is arriving.
    int pollTimeout() const {
        const std::uint64_t now = dispatch_.now();
        std::uint64_t soonest = UINT64_MAX;
        for (const auto& [id, client] : clients_) {
            if (client.in.buffered() == 0) continue;
            const std::uint64_t due = client.frameStarted + kFrameTimeout;
            soonest = std::min(soonest, due > now ? due - now : 0);
        }
        if (soonest == UINT64_MAX) return -1;
        return static_cast<int>((soonest + kMillisecond - 1) / kMillisecond);
    }

    void drop(std::uint64_t id) {
        auto it = clients_.find(id);
        if (it == clients_.end()) return;
        buffered_ -= it->second.in.buffered() + it->second.out.size();
        it->second.socket->close();
        clients_.erase(it);
    }

    Dispatch& dispatch_;
    int listenFd_;
    std::shared_ptr<Shared> shared_;
    std::map<std::uint64_t, Client> clients_;
    std::uint64_t nextId_ = 1;
    std::size_t buffered_ = 0;
};

void SocketLocalPort::serve() { Connections(dispatch_, listenFd_, shared_).run(); }

}  // namespace morvala::lnx
