/*
 * Creates an L2CAP socket and sets its security level before binding it, so that the level already
 * applies when the caller listens or connects.
 */
#include "Platform/Linux/BlueZ/BlueZSockets.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

#include <bluetooth/l2cap.h>

namespace morvala::lnx {

int boundL2CAPSocket(const bdaddr_t& local, std::uint16_t psm) {
    const int fd = socket(AF_BLUETOOTH, SOCK_SEQPACKET | SOCK_CLOEXEC, BTPROTO_L2CAP);
    if (fd < 0) return -1;
    bt_security security{};
    security.level = BT_SECURITY_MEDIUM;
    sockaddr_l2 address{};
    address.l2_family = AF_BLUETOOTH;
    // The PSM goes into the address in Bluetooth byte order, which is little-endian.
    address.l2_psm = htobs(psm);
    address.l2_bdaddr = local;
    if (setsockopt(fd, SOL_BLUETOOTH, BT_SECURITY, &security, sizeof security) < 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        // close may overwrite the errno that the caller is to read.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace morvala::lnx
