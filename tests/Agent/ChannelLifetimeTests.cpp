/*
 * Races a serial queue that types key events against a thread that keeps installing and dropping
 * the interrupt channel, with real threads in place of the simulated dispatcher. The controller
 * must hold its own reference to the channel for as long as a write lasts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "Agent/InputController.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "tests/Support/InputControllerPorts.h"

namespace morvala {
namespace {

// Counts what it is given; touching a destroyed channel is what the sanitizer build catches.
class CountingChannel final : public bt::L2CAPChannel {
public:
    explicit CountingChannel(std::atomic<int>& writes) : writes_(writes) {}
    std::uint16_t PSM() const override { return bt::kPSMInterrupt; }
    bool isIncoming() const override { return false; }
    std::shared_ptr<bt::RemoteDevice> device() const override { return nullptr; }
    void setDelegate(bt::ChannelDelegate*) override {}
    bt::Status closeChannel() override { return bt::kSuccess; }
    // Goes through writeAsync, so either way of sending is checked and counted once.
    bt::Status writeSync(const void* data, std::uint16_t length) override { return writeAsync(data, length, nullptr); }
    bt::Status writeAsync(const void* data, std::uint16_t length, void*) override {
        EXPECT_EQ(length, 10);
        EXPECT_EQ(static_cast<const std::uint8_t*>(data)[0], 0xA1);
        ++writes_;
        return bt::kSuccess;
    }

private:
    std::atomic<int>& writes_;
};

TEST(ChannelLifetime, AWriterOnTheEventQueueKeepsTheChannelWhileAnotherThreadReplacesIt) {
    lnx::ThreadDispatch dispatch;
    test::InputControllerPorts ports;
    InputController controller{ports.parts(dispatch)};
    auto queue = dispatch.createSerialQueue("event-processor");
    std::atomic<int> writes{0};
    constexpr int kEvents = 20000;

    for (int i = 0; i < kEvents; ++i) {
        queue->async([&controller, i] {
            controller.processEvent(Event{i % 2 ? Event::kKeyUp : Event::kKeyDown, 0x00, 0, false, {}});
        });
    }
    // The queue is serial, so this runs after the last event and marks the end of the race.
    std::promise<void> drained;
    queue->async([&] { drained.set_value(); });

    auto future = drained.get_future();
    int replacements = 0;
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // The test keeps no reference, so once the next line clears the property only a write in
        // progress can keep the channel alive.
        controller.setChannelInt(std::make_shared<CountingChannel>(writes));
        controller.setChannelInt(nullptr);
        ++replacements;
    }
    EXPECT_GT(replacements, 0);
    // Events handled while no channel is set write nothing, so the count has only an upper bound.
    EXPECT_LE(writes.load(), kEvents);
}

}  // namespace
}  // namespace morvala
