// Two devices on the virtual air in one process: what one does, the other sees, as over L2CAP.
#include "Platform/Linux/Virtual/VirtualBluetooth.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "Foundation/PropertyList.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Linux/Virtual/VirtualAir.h"

namespace morvala::lnx {
namespace {

using namespace std::chrono_literals;

// An address of this test run alone, so that parallel runs share no endpoint.
std::string uniqueAddress(int device) {
    // The clock is mixed in because process ids are reused. The counter makes each call differ,
    // and the four bytes of n fill the middle: n = 0x12345678 with device 1 gives
    // "02-34-56-78-12-01", 17 characters and the terminator.
    static const unsigned run = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    static int counter = 0;
    char text[18];
    const unsigned n = run + static_cast<unsigned>(counter++);
    std::snprintf(text, sizeof text, "02-%02x-%02x-%02x-%02x-%02x", (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF, (n >> 24) & 0xFF, device);
    return text;
}

// What a channel's delegate heard, in order, as lines.
class Recorder final : public bt::ChannelDelegate {
public:
    void l2capChannelOpenComplete(bt::L2CAPChannel& c, bt::Status status) override { add("open " + std::to_string(c.PSM()) + " " + std::to_string(status)); }
    // Detaches this recorder from the channel before noting the close, so the channel keeps no
    // pointer to it afterwards.
    void l2capChannelClosed(bt::L2CAPChannel& c) override {
        c.setDelegate(nullptr);
        add("closed " + std::to_string(c.PSM()));
    }
    // Bytes are written in decimal: the single byte 0x71 on PSM 17 becomes "data 17 113", and an
    // empty packet becomes just "data 17".
    void l2capChannelData(bt::L2CAPChannel& c, const std::uint8_t* data, std::size_t length) override {
        std::string line = "data " + std::to_string(c.PSM());
        for (std::size_t i = 0; i < length; ++i) line += " " + std::to_string(data[i]);
        add(line);
    }
    void add(const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        changed_.notify_all();
    }
    // The lines once there are at least `count`, waiting up to five seconds.
    std::vector<std::string> await(std::size_t count) {
        // A timeout raises no failure here: the shorter list is returned, and the caller's
        // comparison then fails and prints what did arrive. The list can also be longer than
        // `count`.
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 5s, [&] { return lines_.size() >= count; });
        return lines_;
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

using Lines = std::vector<std::string>;

// Two devices, the "keyboard" (which publishes and listens) and the "host", over one main queue
// that runs on a thread of its own.
class VirtualAir : public ::testing::Test {
protected:
    // The devices go while the main queue still runs; only then is the queue stopped, so that
    // run() returns and the thread can be joined. The recorders and the channel list are destroyed
    // after that, when no task can reach them. A std::thread destroyed without the join would end
    // the process.
    ~VirtualAir() override {
        keyboard.reset();
        host.reset();
        dispatch.stop();
        mainThread.join();
    }
    template <class F>
    auto onMain(F f) {
        // Runs f on the main queue's thread and blocks until its result is there, which is why the
        // task may capture locals by reference. Calling this from a task on the main queue would
        // wait for ever, as the queue could not reach the new task.
        std::promise<decltype(f())> result;
        dispatch.mainQueue().async([&] {
            // A promise of void takes no value, so f() cannot be passed to set_value() in that
            // case.
            if constexpr (std::is_void_v<decltype(f())>) {
                f();
                result.set_value();
            } else {
                result.set_value(f());
            }
        });
        return result.get_future().get();
    }
    // The keyboard listens on both PSMs; the channels it is handed go to `recorder`.
    void listen() {
        for (std::uint16_t psm : {bt::kPSMControl, bt::kPSMInterrupt}) {
            registrations.push_back(keyboard->registerForChannelOpenNotifications(
                [this](bt::UserNotification&, std::shared_ptr<bt::L2CAPChannel> channel) {
                    {
                        // The channel is stored before its line is recorded, so a test that has
                        // awaited the "incoming" line can fetch it with incomingChannel().
                        std::lock_guard lock(mutex);
                        incoming.push_back(channel);
                    }
                    // Noted before the delegate is set, so that no line from the channel itself
                    // can come ahead of its arrival.
                    recorder.add("incoming " + std::to_string(channel->PSM()) + " from " + channel->device()->addressString());
                    channel->setDelegate(&recorder);
                },
                psm, bt::ChannelDirection::Incoming));
        }
    }
    // Returns null when the open fails, with the reason in `status` if the caller asks for it. It
    // goes through onMain(), so it cannot be used while the test keeps the main queue busy.
    std::shared_ptr<bt::L2CAPChannel> hostOpens(std::uint16_t psm, bt::Status* status = nullptr) {
        auto remote = host->deviceWithAddressString(keyboardAddress);
        std::shared_ptr<bt::L2CAPChannel> channel;
        const bt::Status s = onMain([&] { return remote->openL2CAPChannelSync(channel, psm, &hostSide); });
        if (status) *status = s;
        return channel;
    }
    // Channels are numbered in order of arrival, whatever their PSM. The result is null if fewer
    // have come, so tests await the recorder's lines first.
    std::shared_ptr<bt::L2CAPChannel> incomingChannel(std::size_t i) {
        std::lock_guard lock(mutex);
        return i < incoming.size() ? incoming[i] : nullptr;
    }

    ThreadDispatch dispatch;
    // Must stay below `dispatch`: members are initialised in order of declaration, and this thread
    // uses the queue at once.
    std::thread mainThread{[this] { dispatch.run(); }};
    const std::string keyboardAddress = uniqueAddress(1);
    const std::string hostAddress = uniqueAddress(2);
    std::unique_ptr<VirtualBluetooth> keyboard = std::make_unique<VirtualBluetooth>(dispatch, air::Identity{keyboardAddress, "Keyboard", 0});
    std::unique_ptr<VirtualBluetooth> host = std::make_unique<VirtualBluetooth>(dispatch, air::Identity{hostAddress, "Office PC", 0x10010C});
    // `recorder` hears the keyboard's ends of the channels, `hostSide` the host's ends.
    Recorder recorder, hostSide;
    std::vector<std::shared_ptr<bt::UserNotification>> registrations;
    std::mutex mutex;
    std::vector<std::shared_ptr<bt::L2CAPChannel>> incoming;
};

TEST_F(VirtualAir, AHostReadsThePublishedRecordsWithTheirHandles) {
    EXPECT_EQ(VirtualBluetooth::serviceRecordsOf(keyboardAddress), std::nullopt) << "nothing published yet";
    bt::ServiceRecordRef first = 0, second = 0;
    const Value hid(Dictionary{{"0x0001", Value(Dictionary{{"sequence", Value(Array{Value(Dictionary{{"uuid16", Value(0x1124)}})})}})}});
    ASSERT_EQ(keyboard->addServiceDict(hid, first), bt::kSuccess);
    ASSERT_EQ(keyboard->addServiceDict(Value(Dictionary{{"0x0001", Value("pnp")}}), second), bt::kSuccess);
    EXPECT_NE(keyboard->serviceRecordWithRef(first), nullptr);
    EXPECT_EQ(keyboard->serviceRecordWithRef(second + 1), nullptr);
    // An empty record is refused. The call is given `first` as its output, and the last check
    // below still expects the handle of the first record there, so a refusal must leave it
    // unchanged.
    EXPECT_NE(keyboard->addServiceDict(Value::dictionary(), first), bt::kSuccess);

    const auto records = VirtualBluetooth::serviceRecordsOf(keyboardAddress);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0]["0x0001"], hid["0x0001"]);
    // `hid` has no "0x0000" entry: publishing adds it, holding the handle that addServiceDict()
    // gave out.
    EXPECT_EQ((*records)[0]["0x0000"], Value(Dictionary{{"uint32", Value(static_cast<long long>(first))}}));
}

TEST_F(VirtualAir, AHostsChannelsArriveWithItsAddressNameAndClassAndCarryPacketsBothWays) {
    listen();
    auto ctl = hostOpens(bt::kPSMControl);
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(hostSide.await(1), Lines{"open 17 0"});
    // Two lines mean that the keyboard has been handed its end, so incomingChannel(0) is not null
    // below.
    EXPECT_EQ(recorder.await(2), (Lines{"incoming 17 from " + hostAddress, "open 17 0"}));
    auto remote = incomingChannel(0)->device();
    EXPECT_EQ(remote->nameOrAddress(), "Office PC");
    // Bits 8 to 12 of a Bluetooth class of device hold the major class: 0x10010C >> 8 is 0x1001,
    // whose low five bits are 1.
    EXPECT_EQ(remote->deviceClassMajor(), 1u);
    EXPECT_TRUE(remote->isConnected());
    EXPECT_TRUE(incomingChannel(0)->isIncoming());
    EXPECT_FALSE(ctl->isIncoming());
    EXPECT_EQ(remote, keyboard->deviceWithAddressString(hostAddress)) << "one object per device";

    const std::uint8_t request[] = {0x71};
    // The host writes on the main queue and the keyboard answers from the test's own thread, so
    // both ways of calling are covered.
    EXPECT_EQ(onMain([&] { return ctl->writeSync(request, 1); }), bt::kSuccess);
    EXPECT_EQ(recorder.await(3).back(), "data 17 113");
    const std::uint8_t handshake[] = {0x00};
    EXPECT_EQ(incomingChannel(0)->writeSync(handshake, 1), bt::kSuccess);
    EXPECT_EQ(hostSide.await(2).back(), "data 17 0");
}

// An empty packet is a message, not the end of the channel: it arrives, and so does what follows.
TEST_F(VirtualAir, AnEmptyPacketArrivesAsAMessageAndTheChannelStaysOpen) {
    listen();
    auto ctl = hostOpens(bt::kPSMControl);
    ASSERT_NE(ctl, nullptr);
    recorder.await(2);
    const std::uint8_t request[] = {0x71};
    // Length 0 makes the packet empty; the array only supplies a valid pointer. On a packet socket
    // a read of 0 bytes can mean an empty message or the end, so the packet sent next shows which
    // one was understood.
    EXPECT_EQ(onMain([&] { return ctl->writeSync(request, 0); }), bt::kSuccess);
    EXPECT_EQ(onMain([&] { return ctl->writeSync(request, 1); }), bt::kSuccess);
    EXPECT_EQ(recorder.await(4), (Lines{"incoming 17 from " + hostAddress, "open 17 0", "data 17", "data 17 113"}));
    const std::uint8_t handshake[] = {0x00};
    // An asynchronous write followed by a synchronous one must still arrive in that order.
    EXPECT_EQ(incomingChannel(0)->writeAsync(handshake, 0, nullptr), bt::kSuccess);
    EXPECT_EQ(incomingChannel(0)->writeSync(handshake, 1), bt::kSuccess);
    EXPECT_EQ(hostSide.await(3), (Lines{"open 17 0", "data 17", "data 17 0"}));

    onMain([&] { ctl->closeChannel(); });
    EXPECT_EQ(recorder.await(5).back(), "closed 17") << "the end still reads as the end";
}

// Counts the descriptors of the whole process. The directory being read is itself open and
// counted, but it adds the same one to every call, so two counts can be compared.
std::size_t openDescriptors() {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.is_symlink() ? 1 : 0;
    return n;
}

// A channel that its host closed while it waited for the main queue is handed to nobody: hosts
// that connect and leave in a burst cost a busy main queue no decisions and no sockets.
TEST_F(VirtualAir, AChannelClosedBeforeItsTurnIsNotAnnounced) {
    listen();
    const std::string raw = uniqueAddress(3);
    // Speaks the protocol over plain sockets instead of using `host`, because hostOpens() needs
    // the main queue, which this test blocks. The link has to be greeted and answered before a
    // channel is asked for.
    const int link = air::connectTo(keyboardAddress, air::linkEndpoint());
    ASSERT_GE(link, 0);
    ASSERT_TRUE(air::sendMessage(link, air::helloOf({raw, "Burst Host", 0x10010C})));
    ASSERT_TRUE(air::receiveMessage(link, 2000));
    const auto openControl = [&] {
        const int fd = air::connectTo(keyboardAddress, air::psmEndpoint(bt::kPSMControl));
        EXPECT_TRUE(air::sendMessage(fd, Value(Dictionary{{"address", Value(raw)}})));
        // The answer has to come while the main queue is blocked, so accepting a channel must not
        // depend on that queue.
        EXPECT_EQ(air::receiveMessage(fd, 2000)["status"], Value(0));
        return fd;
    };

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    dispatch.mainQueue().async([released] { released.wait(); });  // the main queue is busy
    // Taken with the link already up, so its descriptors are part of the baseline and only those
    // of the channel can raise the count. The loop below polls for up to 500 times 10 ms, five
    // seconds.
    const std::size_t before = openDescriptors();
    close(openControl());
    // Both ends closed: ours here, the keyboard's once its I/O thread saw the host leave.
    for (int i = 0; i < 500 && openDescriptors() > before; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(openDescriptors(), before) << "the keyboard still holds the closed channel";
    // This one stays open and must be announced, which shows that the silence about the first
    // comes from its close and not from a queue that never ran.
    const int kept = openControl();
    release.set_value();

    // Tasks run in order: the closed channel, were it handed over, would come first.
    EXPECT_EQ(recorder.await(2), (Lines{"incoming 17 from " + raw, "open 17 0"}));
    close(kept);
    close(link);
}

// A channel the screen refuses is closed by the I/O thread as it arrives, while the main queue
// is busy, and is handed to nobody; the screen hears who opened it.
TEST_F(VirtualAir, AChannelTheScreenRefusesIsClosedAsItArrivesWhileTheMainQueueIsBusy) {
    std::mutex heard;
    std::vector<bt::ArrivingChannel> arrivals;
    keyboard->setChannelScreen([&](const bt::ArrivingChannel& c) {
        std::lock_guard lock(heard);
        arrivals.push_back(c);
        return c.psm == bt::kPSMInterrupt;
    });
    listen();
    const std::string raw = uniqueAddress(4);
    const int link = air::connectTo(keyboardAddress, air::linkEndpoint());
    ASSERT_GE(link, 0);
    ASSERT_TRUE(air::sendMessage(link, air::helloOf({raw, "Storm Host", 0x5A020C})));
    ASSERT_TRUE(air::receiveMessage(link, 2000));
    const auto opens = [&](std::uint16_t psm) {
        const int fd = air::connectTo(keyboardAddress, air::psmEndpoint(psm));
        EXPECT_TRUE(air::sendMessage(fd, Value(Dictionary{{"address", Value(raw)}})));
        EXPECT_EQ(air::receiveMessage(fd, 2000)["status"], Value(0));
        return fd;
    };

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    dispatch.mainQueue().async([released] { released.wait(); });  // the main queue is busy
    for (int i = 0; i < 50; ++i) {
        const int refused = opens(bt::kPSMInterrupt);
        pollfd wait{refused, POLLRDHUP, 0};
        EXPECT_EQ(poll(&wait, 1, 5000), 1) << "cycle " << i << ": the refused channel waits for the main queue";
        close(refused);
    }
    const int kept = opens(bt::kPSMControl);
    release.set_value();

    EXPECT_EQ(recorder.await(2), (Lines{"incoming 17 from " + raw, "open 17 0"})) << "only the channel let through is handed over";
    {
        std::lock_guard lock(heard);
        ASSERT_EQ(arrivals.size(), 51u);
        EXPECT_EQ(arrivals.back().psm, bt::kPSMControl);
        EXPECT_EQ(arrivals.back().address, raw);
        EXPECT_EQ(arrivals.back().name, "Storm Host");
        EXPECT_TRUE(arrivals.back().paired) << "the air joins one user's own devices";
        EXPECT_EQ(arrivals.back().deviceClassMajor, 0x02u) << "a phone";
    }
    close(kept);
    close(link);
}

TEST_F(VirtualAir, ReportsWrittenFromOneQueueArriveInOrder) {
    listen();
    auto interrupt = hostOpens(bt::kPSMInterrupt);
    ASSERT_NE(interrupt, nullptr);
    recorder.await(2);
    auto reports = dispatch.createSerialQueue("event-processor");
    constexpr int kReports = 2000;
    for (int i = 0; i < kReports; ++i) {
        reports->async([this, i] {
            // The index is split over two bytes so that each of the 2000 reports is distinct: i =
            // 1999 gives 207 and 7, since 7 * 256 + 207 = 1999. The expected line is "data 19 161
            // 1 0 0 207 0 0 0 0 7".
            const std::uint8_t report[10] = {0xA1, 0x01, 0, 0, static_cast<std::uint8_t>(i % 256), 0, 0, 0, 0, static_cast<std::uint8_t>(i / 256)};
            incomingChannel(0)->writeAsync(report, 10, nullptr);
        });
    }
    const Lines got = hostSide.await(1 + kReports);
    // Fatal on purpose, as the loop below indexes up to got[kReports]; the extra line at the front
    // is "open 19 0".
    ASSERT_EQ(got.size(), 1u + kReports);
    for (int i = 0; i < kReports; ++i) {
        const std::string expected = "data 19 161 1 0 0 " + std::to_string(i % 256) + " 0 0 0 0 " + std::to_string(i / 256);
        ASSERT_EQ(got[1 + i], expected) << i;
    }
}

TEST_F(VirtualAir, ClosingAChannelReachesBothDelegatesOnceAndTheLinkStays) {
    listen();
    auto ctl = hostOpens(bt::kPSMControl);
    recorder.await(2);
    // Both calls run in one task, so the second finds the channel closed by the first with nothing
    // in between.
    onMain([&] { ctl->closeChannel(); ctl->closeChannel(); });
    EXPECT_EQ(hostSide.await(2), (Lines{"open 17 0", "closed 17"}));
    EXPECT_EQ(recorder.await(3).back(), "closed 17");
    const std::uint8_t byte[] = {1};
    EXPECT_NE(ctl->writeSync(byte, 1), bt::kSuccess);
    EXPECT_TRUE(incomingChannel(0)->device()->isConnected());
    // A channel opened after the close is told after any second close would have been.
    hostOpens(bt::kPSMInterrupt);
    EXPECT_EQ(hostSide.await(3), (Lines{"open 17 0", "closed 17", "open 19 0"})) << "one close callback";
}

TEST_F(VirtualAir, ALinkClosedOnOneSideClosesItsChannelsThenNotifiesOnBoth) {
    listen();
    hostOpens(bt::kPSMControl);
    hostOpens(bt::kPSMInterrupt);
    // Four lines: "incoming" and "open" for each of the two channels. The closes are looked for
    // after these.
    recorder.await(4);
    auto hostSeen = incomingChannel(0)->device();
    auto keyboardSeen = host->deviceWithAddressString(keyboardAddress);
    auto registration = hostSeen->registerForDisconnectNotification([this](bt::UserNotification&, bt::RemoteDevice& d) {
        recorder.add("link down " + d.addressString());
    });
    // The returned registration is dropped at once, and the notification is still expected;
    // keeping the object is not what keeps it registered.
    keyboardSeen->registerForDisconnectNotification([this](bt::UserNotification&, bt::RemoteDevice&) { hostSide.add("link down"); });

    // The keyboard ends the link from a background thread, as the agent's teardown does.
    std::thread([&] { EXPECT_EQ(hostSeen->closeConnection(), bt::kSuccess); }).join();
    // Checked without waiting: the side that closes must see the link as down as soon as
    // closeConnection() returns. The lines of the delegates may come later and are awaited.
    EXPECT_FALSE(hostSeen->isConnected());
    const Lines lines = recorder.await(7);
    EXPECT_EQ(Lines(lines.begin() + 4, lines.end()), (Lines{"closed 17", "closed 19", "link down " + hostAddress}));
    // Two opens, two closes and the link's end make five lines. Only the last is compared, so the
    // host's closes must come before "link down" but may come in either order.
    const Lines hostLines = hostSide.await(5);
    EXPECT_EQ(hostLines.back(), "link down");
    EXPECT_FALSE(keyboardSeen->isConnected());
}

// The agent's last reports (every key up) go just before its link drops: the host reads them
// all before it hears of the close, as on a baseband link.
TEST_F(VirtualAir, ReportsWrittenJustBeforeTheLinkDropsArriveBeforeTheClose) {
    listen();
    hostOpens(bt::kPSMInterrupt);
    recorder.await(2);
    constexpr int kReports = 200;
    onMain([&] {
        auto interrupt = incomingChannel(0);
        for (int i = 0; i < kReports; ++i) {
            const std::uint8_t report[] = {0xA1, 0x01, 0, 0, static_cast<std::uint8_t>(i), 0, 0, 0, 0, 0};
            ASSERT_EQ(interrupt->writeSync(report, sizeof report), bt::kSuccess);
        }
        interrupt->device()->closeConnection();
    });
    const Lines got = hostSide.await(2 + kReports);
    ASSERT_EQ(got.size(), 2u + kReports) << got.back();
    for (int i = 0; i < kReports; ++i) ASSERT_EQ(got[1 + i], "data 19 161 1 0 0 " + std::to_string(i) + " 0 0 0 0 0") << i;
    EXPECT_EQ(got.back(), "closed 19");
}

TEST_F(VirtualAir, AnUnregisteredDisconnectNotificationStaysQuiet) {
    listen();
    hostOpens(bt::kPSMControl);
    recorder.await(2);
    auto registration = incomingChannel(0)->device()->registerForDisconnectNotification(
        [this](bt::UserNotification&, bt::RemoteDevice&) { recorder.add("link down"); });
    registration->unregister();
    // Registrations are told in the order they were made: this one is told after the first would be.
    auto later = incomingChannel(0)->device()->registerForDisconnectNotification(
        [this](bt::UserNotification&, bt::RemoteDevice&) { recorder.add("later link down"); });
    // The fixture's destructor resets `host` again, which does nothing on an empty pointer.
    host.reset();  // the host goes away: its sockets close
    EXPECT_EQ(recorder.await(4), (Lines{"incoming 17 from " + hostAddress, "open 17 0", "closed 17", "later link down"}));
}

TEST_F(VirtualAir, OpeningTowardsNobodyOrAnUnheardPSMFails) {
    auto nobody = host->deviceWithAddressString(uniqueAddress(3));
    std::shared_ptr<bt::L2CAPChannel> channel;
    EXPECT_EQ(onMain([&] { return nobody->openL2CAPChannelSync(channel, bt::kPSMControl, &hostSide); }), air::kStatusNoDevice);
    EXPECT_EQ(channel, nullptr);
    EXPECT_FALSE(nobody->isConnected());

    bt::Status status = bt::kSuccess;
    EXPECT_EQ(hostOpens(bt::kPSMControl, &status), nullptr);
    // The device was reached here, so the status differs from the one for an address where nobody
    // answers.
    EXPECT_EQ(status, air::kStatusNotOpen) << "the keyboard listens for no channel yet";
    listen();
    // 0x0019 is 25, while listen() registers only for 17 and 19.
    EXPECT_EQ(hostOpens(0x0019, &status), nullptr);
    EXPECT_EQ(status, air::kStatusNotOpen) << "nobody listens on that PSM";
    EXPECT_TRUE(host->deviceWithAddressString(keyboardAddress)->isConnected()) << "the link came up on the way";
    // A malformed address gives a null pointer and not a device that fails later, so callers have
    // to check the result.
    EXPECT_EQ(host->deviceWithAddressString("not an address"), nullptr);
}

TEST_F(VirtualAir, AChannelWithoutALinkOrOfAnotherUserIsRefused) {
    listen();
    // A socket that claims to be the host without having brought up a link.
    const int fd = air::connectTo(keyboardAddress, air::psmEndpoint(bt::kPSMControl));
    ASSERT_GE(fd, 0);
    // The address in this message is only a claim. It names the real host, which has no link up at
    // this point, so no status may come back.
    ASSERT_TRUE(air::sendMessage(fd, Value(Dictionary{{"address", Value(hostAddress)}})));
    EXPECT_TRUE(air::receiveMessage(fd, 2000).isNil());
    close(fd);

    // The first half has already run at this point; without root only the part with a second user
    // is left out.
    if (geteuid() != 0) GTEST_SKIP() << "another user needs root to be played";
    // Everything the child needs is made before the fork: after it, only system calls.
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    const std::string text = "morvala-air/" + keyboardAddress + "/link.0";
    std::memcpy(name.sun_path + 1, text.data(), text.size());
    // The first byte of sun_path stays zero, which puts the name in Linux's abstract namespace.
    // There the length decides where the name ends, so it counts that zero byte and the text
    // exactly; passing the full size would add trailing zeros to the name and match no listener.
    const auto nameLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
    const std::string hello = PropertyList::encodeXML(air::helloOf({"02-00-00-00-00-09", "Intruder", 0})).bytes;
    const pid_t child = fork();
    if (child == 0) {
        // Changes the real, effective and saved uid together, so the child connects wholly as the
        // other user. Abstract names have no file permissions, so connect() itself is expected to
        // work and the refusal has to come from the keyboard.
        if (setresuid(65534, 65534, 65534) != 0) _exit(2);
        const int other = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (connect(other, reinterpret_cast<const sockaddr*>(&name), nameLength) != 0) _exit(3);
        // MSG_NOSIGNAL turns a write to a closed socket into an error; otherwise SIGPIPE could
        // kill the child and WIFEXITED would fail.
        if (send(other, hello.data(), hello.size(), MSG_NOSIGNAL) < 0) _exit(0);  // already turned away
        pollfd wait{other, POLLIN, 0};
        poll(&wait, 1, 2000);
        char answer[64];
        // After up to two seconds of waiting, any bytes count as an answer and give 1. A closed
        // socket (0) or continued silence (-1, as MSG_DONTWAIT does not block) gives 0.
        _exit(recv(other, answer, sizeof answer, MSG_DONTWAIT) > 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // The child's exit status tells the cases apart: 0 no answer, 1 answered, 2 the user could not
    // be changed, 3 the connection could not be made.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's link was answered";
}

}  // namespace
}  // namespace morvala::lnx
