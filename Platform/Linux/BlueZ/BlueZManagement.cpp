/*
 * Talks to the kernel's Bluetooth management channel over raw HCI sockets. setDeviceClass opens a
 * socket, sends one command and blocks until the reply or a timeout. ClassWatch opens a socket of
 * its own and hands the descriptor to a thread, which polls for class events until the destructor
 * sets stop_. The callback runs on that thread, so it has to do its own handing over to other
 * threads.
 */
#include "Platform/Linux/BlueZ/BlueZManagement.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>

namespace morvala::lnx::BlueZManagement {

namespace {

// Bluetooth Management API (doc/mgmt-api.txt): little-endian header of opcode, index, length.
constexpr std::uint16_t kOpSetDevClass = 0x000E;
constexpr std::uint16_t kEventCommandComplete = 0x0001;
constexpr std::uint16_t kEventCommandStatus = 0x0002;
constexpr std::uint16_t kEventClassOfDevChanged = 0x0007;
constexpr int kStopCheckMs = 500;
constexpr int kReplyTimeoutMs = 3000;

// The first byte is the low one: 0x0E 0x00 reads as 0x000E.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void putLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

class ControlSocket {
public:
    ControlSocket() : fd_(socket(PF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, BTPROTO_HCI)) {
        if (fd_ < 0) return;
        sockaddr_hci address{};
        address.hci_family = AF_BLUETOOTH;
        address.hci_dev = HCI_DEV_NONE;
        address.hci_channel = HCI_CHANNEL_CONTROL;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
            // close may change errno, and setDeviceClass reports the errno of the failed bind.
            const int error = errno;
            close(fd_);
            fd_ = -1;
            errno = error;
        }
    }
    ~ControlSocket() {
        if (fd_ >= 0) close(fd_);
    }
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    int fd() const { return fd_; }
    // Passes ownership to the caller; with fd_ at -1 the destructor closes nothing.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // Sends one command and waits for its Command Complete or Command Status event.
    int command(std::uint16_t opcode, std::uint16_t index, const std::uint8_t* parameters, std::uint16_t length) {
        // Six header bytes and up to 256 of parameters. The caller must keep length within that,
        // as memcpy copies it unchecked.
        std::uint8_t packet[6 + 256];
        putLe16(packet, opcode);
        putLe16(packet + 2, index);
        putLe16(packet + 4, length);
        std::memcpy(packet + 6, parameters, length);
        if (send(fd_, packet, 6u + length, 0) < 0) return -errno;
        for (;;) {
            pollfd readable{fd_, POLLIN, 0};
            // The timeout applies to each wait, so an unrelated event starts it afresh.
            const int ready = poll(&readable, 1, kReplyTimeoutMs);
            if (ready == 0) return -ETIMEDOUT;
            if (ready < 0) {
                if (errno == EINTR) continue;
                return -errno;
            }
            std::uint8_t event[512];
            const ssize_t got = recv(fd_, event, sizeof event, 0);
            if (got < 0) return -errno;
            // A reply has at least 9 bytes: 6 of header, 2 of the opcode it answers and 1 of
            // status.
            if (got < 9) continue;
            const std::uint16_t code = le16(event);
            if ((code != kEventCommandComplete && code != kEventCommandStatus) || le16(event + 2) != index) continue;
            if (le16(event + 6) != opcode) continue;
            // Both reply events carry the status at byte 8. It is never negative, which keeps it
            // apart from the negative errno values above.
            return event[8];
        }
    }

private:
    int fd_;
};

}  // namespace

int setDeviceClass(std::uint16_t index, std::uint8_t major, std::uint8_t minor) {
    ControlSocket control;
    if (control.fd() < 0) return -errno;
    const std::uint8_t parameters[2] = {major, minor};
    return control.command(kOpSetDevClass, index, parameters, sizeof parameters);
}

ClassWatch::ClassWatch(std::uint16_t index, Callback callback) : index_(index), callback_(std::move(callback)) {
    ControlSocket control;
    // Without a socket no thread starts and the callback is never called.
    if (control.fd() < 0) return;
    thread_ = std::thread([this, fd = control.release()] { watch(fd); });
}

// The join keeps callback_ and index_ alive until the thread is done. It can wait for a running
// callback or for a poll of up to 500 ms, and must not happen on the watch thread, which cannot
// join itself.
ClassWatch::~ClassWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void ClassWatch::watch(int fd) {
    while (!stop_) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, kStopCheckMs) <= 0) continue;
        std::uint8_t event[512];
        const ssize_t got = recv(fd, event, sizeof event, 0);
        if (got < 0) break;
        if (got < 9 || le16(event) != kEventClassOfDevChanged || le16(event + 2) != index_) continue;
        // The class follows the header as three bytes, lowest first: 0x40 0x05 0x00 gives
        // 0x000540.
        callback_(static_cast<std::uint32_t>(event[6] | event[7] << 8 | event[8] << 16));
    }
    // The thread owns the descriptor after release(), so it is closed here on either way out of
    // the loop.
    close(fd);
}

}  // namespace morvala::lnx::BlueZManagement
