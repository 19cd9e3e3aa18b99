// The HID host side of the test VM, done as bluetoothd's input plugin does it: read the
// keyboard's HID record over SDP and hand the two channels and the report descriptor to the
// kernel's HIDP host (HIDPCONNADD). It then prints each key press that evdev reports, with the
// modifier keys held at that moment, and each release, until the keyboard goes away.
//   vm_hid_host listen|connect LOCAL KEYBOARD      channels from the keyboard, or to it
//   vm_hid_host pnp LOCAL KEYBOARD                 vendor and product of the first PnP record
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <bluetooth/bluetooth.h>
#include <bluetooth/hidp.h>
#include <bluetooth/l2cap.h>
#include <bluetooth/sdp.h>
#include <bluetooth/sdp_lib.h>
#include <linux/input.h>

namespace {

// Given to the kernel in addToKernel and looked for as a prefix in openKeyboardEvents. It must fit
// the request's name field, or the shortened name would no longer match.
constexpr const char* kDeviceName = "Morvala VM keyboard";
// The limit of each single wait, not of the whole run. In printPresses it also ends the program
// after that long without an event.
constexpr int kSecondsWithoutKeyboard = 30;

// Prints errno, so it has to follow the failed call directly. Where a wait merely ran out,
// acceptOn and openKeyboardEvents set a value first.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "vm_hid_host: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

bdaddr_t address(const char* text) {
    bdaddr_t a;
    if (str2ba(text, &a) < 0) {
        std::fprintf(stderr, "vm_hid_host: bad address %s\n", text);
        std::exit(2);
    }
    return a;
}

// Outgoing sockets pass 0 as the PSM, which leaves the local one to the kernel.
int l2capSocket(const bdaddr_t& local, std::uint16_t psm) {
    const int fd = socket(AF_BLUETOOTH, SOCK_SEQPACKET, BTPROTO_L2CAP);
    if (fd < 0) fail("socket");
    // Set before the socket connects or listens, so that the level applies while the channel is
    // set up; accepted sockets take it from their listener.
    bt_security security{BT_SECURITY_MEDIUM, 0};
    if (setsockopt(fd, SOL_BLUETOOTH, BT_SECURITY, &security, sizeof security) < 0) fail("BT_SECURITY");
    sockaddr_l2 a{};
    a.l2_family = AF_BLUETOOTH;
    a.l2_psm = htobs(psm);
    a.l2_bdaddr = local;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) fail("bind");
    return fd;
}

int connectTo(const bdaddr_t& local, const bdaddr_t& remote, std::uint16_t psm) {
    const int fd = l2capSocket(local, 0);
    sockaddr_l2 a{};
    a.l2_family = AF_BLUETOOTH;
    a.l2_psm = htobs(psm);
    a.l2_bdaddr = remote;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) fail("connect");
    return fd;
}

int acceptOn(int listener) {
    pollfd p{listener, POLLIN, 0};
    // Anything but 1 means no connection: 0 is a timeout, -1 an error. Both are reported as a
    // timeout.
    if (poll(&p, 1, kSecondsWithoutKeyboard * 1000) != 1) {
        errno = ETIMEDOUT;
        fail("accept");
    }
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) fail("accept");
    return fd;
}

// The first record of a service class, all attributes; the caller frees it.
sdp_record_t* firstRecord(const bdaddr_t& local, const bdaddr_t& remote, std::uint16_t serviceClass) {
    sdp_session_t* session = sdp_connect(&local, &remote, SDP_RETRY_IF_BUSY);
    if (!session) fail("sdp_connect");
    uuid_t uuid;
    sdp_uuid16_create(&uuid, serviceClass);
    sdp_list_t* search = sdp_list_append(nullptr, &uuid);
    // A range packs the first attribute id into the upper 16 bits and the last into the lower:
    // 0x0000 to 0xffff, so all of them.
    std::uint32_t range = 0x0000ffff;
    sdp_list_t* attributes = sdp_list_append(nullptr, &range);
    sdp_list_t* records = nullptr;
    if (sdp_service_search_attr_req(session, search, SDP_ATTR_REQ_RANGE, attributes, &records) < 0) fail("SDP search");
    sdp_close(session);
    // No free function is passed, because the elements are the local uuid and range; only the list
    // nodes are on the heap.
    sdp_list_free(search, nullptr);
    sdp_list_free(attributes, nullptr);
    // A search that finds nothing still succeeds, with an empty list.
    if (!records) {
        std::fprintf(stderr, "vm_hid_host: no record of class 0x%04x\n", serviceClass);
        std::exit(1);
    }
    auto* first = static_cast<sdp_record_t*>(records->data);
    // The first record is spared and returned. The call below frees only the list nodes, so the
    // record outlives them.
    for (sdp_list_t* other = records->next; other; other = other->next) sdp_record_free(static_cast<sdp_record_t*>(other->data));
    sdp_list_free(records, nullptr);
    return first;
}

// Reads the value as 16 bits whatever type the record gives it. A missing attribute yields -1,
// which addToKernel's cast turns into 0xffff.
int attributeInteger(const sdp_record_t* record, std::uint16_t id) {
    const sdp_data_t* d = sdp_data_get(record, id);
    return d ? static_cast<int>(d->val.uint16) : -1;
}

// HIDDescriptorList: a sequence of (descriptor type, descriptor bytes) sequences.
std::vector<std::uint8_t> reportDescriptor(const sdp_record_t* record) {
    const sdp_data_t* list = sdp_data_get(record, SDP_ATTR_HID_DESCRIPTOR_LIST);
    // Each level is checked on the way down: the list, its first pair, the type in that pair, and
    // the bytes that follow the type.
    if (!list || !list->val.dataseq || !list->val.dataseq->val.dataseq || !list->val.dataseq->val.dataseq->next) {
        std::fprintf(stderr, "vm_hid_host: the HID record has no report descriptor\n");
        std::exit(1);
    }
    const sdp_data_t* bytes = list->val.dataseq->val.dataseq->next;
    std::vector<std::uint8_t> descriptor(bytes->val.str, bytes->val.str + bytes->unitSize);
    // Drops one closing zero, but only after 0xC0, the HID End Collection item. An ending of C0 00
    // loses its zero, while 81 00 keeps it, as there the zero is the item's data.
    if (!descriptor.empty() && descriptor.back() == 0 && descriptor.size() > 1 && descriptor[descriptor.size() - 2] == 0xC0) descriptor.pop_back();
    return descriptor;
}

void addToKernel(int control, int interrupt, const sdp_record_t* record) {
    // The request only points at these bytes, so the vector has to live until the ioctl has
    // returned.
    std::vector<std::uint8_t> descriptor = reportDescriptor(record);
    hidp_connadd_req request{};
    request.ctrl_sock = control;
    request.intr_sock = interrupt;
    request.parser = static_cast<std::uint16_t>(attributeInteger(record, SDP_ATTR_HID_PARSER_VERSION));
    request.rd_size = static_cast<std::uint16_t>(descriptor.size());
    request.rd_data = descriptor.data();
    request.subclass = 0x40;
    request.vendor = 0x1209;
    request.product = 0x0001;
    std::snprintf(request.name, sizeof request.name, "%s", kDeviceName);
    const int hidp = socket(AF_BLUETOOTH, SOCK_RAW, BTPROTO_HIDP);
    if (hidp < 0) fail("HIDP socket");
    if (ioctl(hidp, HIDPCONNADD, &request) < 0) fail("HIDPCONNADD");
    // This socket only carried the request. The session runs on the two channels, which stay open.
    close(hidp);
}

int openKeyboardEvents() {
    // The event node can appear some time after HIDPCONNADD returns, so the directory is read up
    // to 100 times, 0.1 seconds apart, about ten seconds in all.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (DIR* dir = opendir("/dev/input")) {
            while (dirent* entry = readdir(dir)) {
                if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
                const std::string path = std::string("/dev/input/") + entry->d_name;
                const int fd = open(path.c_str(), O_RDONLY);
                // Zeroed, and the ioctl is offered one byte less, so the name ends in a zero even
                // when it fills the buffer.
                char name[256] = {};
                // The kernel names the input device after the device and its first application
                // collection ("... Keyboard"); the Consumer Control collection joins the keyboard's.
                if (fd >= 0 && ioctl(fd, EVIOCGNAME(sizeof name - 1), name) >= 0 && std::strncmp(name, kDeviceName, std::strlen(kDeviceName)) == 0) {
                    closedir(dir);
                    return fd;
                }
                if (fd >= 0) close(fd);
            }
            closedir(dir);
        }
        usleep(100000);
    }
    errno = ENODEV;
    fail("no input device for the keyboard");
}

bool isModifier(int code) {
    return code == KEY_LEFTCTRL || code == KEY_LEFTSHIFT || code == KEY_LEFTALT || code == KEY_LEFTMETA || code == KEY_RIGHTCTRL ||
           code == KEY_RIGHTSHIFT || code == KEY_RIGHTALT || code == KEY_RIGHTMETA;
}

// "press CODE [MODIFIER...]" per key press and "release CODE" per release of another key than a
// modifier; ends when the device goes away.
void printPresses(int events) {
    // The VM keyboard's script searches the host log for these words before it types. The flush
    // matters because output to a file is otherwise held back.
    std::printf("HOST keyboard attached\n");
    std::fflush(stdout);
    // Sorted by code, so the modifiers print in the same order whichever was pressed first: K (37)
    // with left Ctrl (29) and left Shift (42) gives "HOST press 37 29 42".
    std::set<int> held;
    input_event event;
    for (;;) {
        pollfd p{events, POLLIN, 0};
        if (poll(&p, 1, kSecondsWithoutKeyboard * 1000) != 1) break;
        if (read(events, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) break;  // ENODEV: the keyboard left
        // Value 2 is the kernel's autorepeat; counting it would turn one held key into many
        // presses.
        if (event.type != EV_KEY || event.value == 2) continue;
        if (isModifier(event.code)) {
            // Left and right keys have codes of their own, so releasing one keeps the other held.
            // A modifier by itself prints nothing.
            if (event.value) held.insert(event.code);
            else held.erase(event.code);
            continue;
        }
        if (event.value == 0) {
            std::printf("HOST release %d\n", event.code);
            std::fflush(stdout);
            continue;
        }
        std::printf("HOST press %d", event.code);
        for (int modifier : held) std::printf(" %d", modifier);
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("HOST keyboard gone\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vm_hid_host listen|connect|pnp LOCAL KEYBOARD\n");
        return 2;
    }
    const std::string mode = argv[1];
    const bdaddr_t local = address(argv[2]);
    const bdaddr_t keyboard = address(argv[3]);
    // Needs SDP alone, so it ends before a HID channel is opened.
    if (mode == "pnp") {
        sdp_record_t* record = firstRecord(local, keyboard, PNP_INFO_SVCLASS_ID);
        std::printf("HOST pnp vendor 0x%04x product 0x%04x source 0x%04x\n", attributeInteger(record, 0x0201), attributeInteger(record, 0x0202),
                    attributeInteger(record, 0x0205));
        sdp_record_free(record);
        return 0;
    }
    int control, interrupt;
    if (mode == "listen") {
        const int controlListener = l2capSocket(local, 0x11);
        const int interruptListener = l2capSocket(local, 0x13);
        // Both listeners are ready before the line below is printed, so a keyboard started on that
        // signal finds both.
        if (listen(controlListener, 1) < 0 || listen(interruptListener, 1) < 0) fail("listen");
        std::printf("HOST listening\n");
        std::fflush(stdout);
        // HID opens the control channel (PSM 0x11) before the interrupt channel (0x13). An early
        // interrupt connection waits in its listener's queue meanwhile.
        control = acceptOn(controlListener);
        interrupt = acceptOn(interruptListener);
    } else {
        control = connectTo(local, keyboard, 0x11);
        interrupt = connectTo(local, keyboard, 0x13);
    }
    bt_security security{};
    socklen_t length = sizeof security;
    // Reads the level back from the connected channel, so the log shows what is in force there.
    if (getsockopt(control, SOL_BLUETOOTH, BT_SECURITY, &security, &length) < 0) fail("BT_SECURITY");
    std::printf("HOST security %d\n", security.level);
    // HIDP SET_PROTOCOL (report protocol), as hosts send first; the answer is one HANDSHAKE byte.
    const std::uint8_t setProtocol = 0x71;
    // Has to come before addToKernel: from then on the kernel reads the control channel, and the
    // answer would go to it.
    if (send(control, &setProtocol, 1, 0) != 1) fail("SET_PROTOCOL");
    pollfd answered{control, POLLIN, 0};
    std::uint8_t answer[16];
    if (poll(&answered, 1, kSecondsWithoutKeyboard * 1000) != 1) fail("no answer to SET_PROTOCOL");
    const ssize_t got = recv(control, answer, sizeof answer, 0);
    std::printf("HOST handshake");
    // After a failed recv, got is -1 and the line ends without bytes.
    for (ssize_t i = 0; i < got; ++i) std::printf(" 0x%02x", answer[i]);
    std::printf("\n");
    sdp_record_t* record = firstRecord(local, keyboard, HID_SVCLASS_ID);
    addToKernel(control, interrupt, record);
    // The kernel has its copy of the descriptor once addToKernel returns, so the record is no
    // longer needed.
    sdp_record_free(record);
    printPresses(openKeyboardEvents());
    return 0;
}
