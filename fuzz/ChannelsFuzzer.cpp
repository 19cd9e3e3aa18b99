// The agent's control and interrupt channels as remote hosts drive them: any messages on either
// channel, interleaved with opens, closes, dropped links and the user's own steps, on the
// simulated Bluetooth host. After every step no channel or link outlives its device, no closed
// channel is kept, and once everyone leaves the agent is idle.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "tests/Agent/AgentRig.h"

using namespace morvala;

namespace {

// The input is a list of steps. The first byte of a step picks the host and the action, and some
// actions read operands from the bytes behind it. All reads share one cursor, at_, which only
// moves forward.
class Steps final : public test::AgentRig {
public:
    Steps(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
        // The sink is replaced before setupBluetooth(), so the lines that call may log are dropped
        // too.
        Log::setSink([](LogLevel, const std::string&) {});
        delegate.setupBluetooth();
    }
    ~Steps() { Log::setSink({}); }

    bool more() const { return at_ < size_; }

    void step() {
        // Bit 4 picks the host and the low four bits pick the action: 0x03 closes the interrupt
        // channel of host, 0x13 that of office_. The top three bits change nothing.
        const std::uint8_t op = take();
        sim::SimRemoteHost& h = (op & 0x10) ? *office_ : *host;
        switch (op & 0x0F) {
            case 0: h.openIncoming(bt::kPSMControl); break;
            case 1: h.openIncoming(bt::kPSMInterrupt); break;
            // A host without this channel makes the step do nothing, so a close or a send may come
            // at any point of the input.
            case 2: if (auto c = h.channel(bt::kPSMControl)) c->remoteClose(); break;
            case 3: if (auto c = h.channel(bt::kPSMInterrupt)) c->remoteClose(); break;
            case 4: h.dropLink(); break;
            case 5: if (auto c = h.channel(bt::kPSMControl)) c->remoteSend(message()); break;
            case 6: if (auto c = h.channel(bt::kPSMInterrupt)) c->remoteSend(message()); break;
            case 7: alert.doAccept(); break;
            case 8: alert.doIgnore(); break;
            case 9: alert.windowDidResignKey(); break;
            case 10: alert.windowDidBecomeKey(); break;
            case 11: leaveInputWindow(); break;
            case 12:
                // A connection is started only when the delegate knows the host's address and the
                // controller has no device yet.
                if (auto device = delegate.findDeviceByAddress(Value(h.addressString())); device && !controller.device()) {
                    controller.setDevice(device);
                    controller.connect();
                }
                break;
            case 13: controller.disconnect(); break;
            case 14: h.failOpen(take() % 2 ? bt::kPSMControl : bt::kPSMInterrupt, 0x2BC, take() % 2); break;
            // Only action 15 gets here. Its operand counts in tens of milliseconds, so one step
            // moves the clock by at most 2550 ms.
            default: dispatch().advance(milliseconds(take() * 10u)); break;
        }
        // Queued work runs first, so the checks below see the state after the step has settled.
        dispatch().runPending();
        FUZZ_CHECK(controller.device() || !(controller.service() || controller.channelCtl() || controller.channelInt()));
        for (const auto& channel : {controller.channelCtl(), controller.channelInt()}) {
            FUZZ_CHECK(!channel || std::static_pointer_cast<sim::SimChannel>(channel)->isOpen());
        }
    }

    void everyoneLeaves() {
        dispatch().advanceSeconds(5);
        leaveInputWindow();
        dispatch().advanceSeconds(5);
        host->dropLink();
        office_->dropLink();
        dispatch().advanceSeconds(5);
        controller.disconnect();
        dispatch().advanceSeconds(5);
        FUZZ_CHECK(controller.device() == nullptr);
        FUZZ_CHECK(!controller.busy());
    }

private:
    // Past the end every read gives 0, so a step cut short by the end of the input still
    // completes.
    std::uint8_t take() { return at_ < size_ ? data_[at_++] : 0; }
    // A message of up to 15 bytes from the input.
    Data message() {
        const std::size_t length = std::min<std::size_t>(take() % 16, size_ - at_);
        Data bytes(data_ + at_, data_ + at_ + length);
        at_ += length;
        return bytes;
    }
    // The window counts as key again right after the notification, so later steps start from a
    // focused window.
    void leaveInputWindow() {
        window.key = false;
        controller.windowDidResignKey();
        window.key = true;
    }

    // The bytes are borrowed, so the input must outlive this object.
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::shared_ptr<sim::SimRemoteHost> office_ = bluetooth.addHost("11-22-33-44-55-66", "Office PC");
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Steps steps(data, size);
    for (int i = 0; i < 64 && steps.more(); ++i) steps.step();
    steps.everyoneLeaves();
    return 0;
}
