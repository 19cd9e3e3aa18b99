// The live key path: one event in, ten report bytes handed to the interrupt channel, next to
// the least any implementation must do (build the ten bytes and copy them once).
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "Agent/InputApplication.h"
#include "Agent/InputController.h"
#include "tests/Support/InputControllerPorts.h"
#include "Platform/Sim/SimDispatch.h"

namespace morvala {
namespace {

// A channel that takes its own copy of each report, as a real one must before returning.
class CopyingChannel final : public bt::L2CAPChannel {
public:
    std::uint16_t PSM() const override { return bt::kPSMInterrupt; }
    bool isIncoming() const override { return false; }
    std::shared_ptr<bt::RemoteDevice> device() const override { return nullptr; }
    void setDelegate(bt::ChannelDelegate*) override {}
    bt::Status closeChannel() override { return bt::kSuccess; }
    bt::Status writeSync(const void* data, std::uint16_t length) override { return writeAsync(data, length, nullptr); }
    bt::Status writeAsync(const void* data, std::uint16_t length, void*) override {
        std::memcpy(last.data(), data, length < last.size() ? length : last.size());
        benchmark::DoNotOptimize(last);
        return bt::kSuccess;
    }
    std::array<std::uint8_t, 10> last{};
};

class KeyWindow final : public InputWindowAccess, public InputViewAccess {
public:
    explicit KeyWindow(InputController& c) : controller_(c) {}
    bool isKeyWindow() const override { return true; }
    bool isVisible() const override { return true; }
    InputViewAccess* contentView() override { return this; }
    InputController* nextResponder() override { return &controller_; }
    bool typing() const override { return typing_; }
    void setTyping(bool typing) override { typing_ = typing; }
    void setError(const std::string&) override {}
    void setProgress(const std::string&) override {}

private:
    InputController& controller_;
    bool typing_ = false;
};

class NoFramework final : public Application {
public:
    bool sendAction(const std::string&) override { return false; }
    void dispatchEvent(const Event&) override {}
    bool isActive() const override { return false; }
    void activateIgnoringOtherApps(bool) override {}
    void terminate() override {}
};

const Event kEvents[] = {
    {Event::kFlagsChanged, 0, 0x20002, false, {}},
    {Event::kKeyDown, 0x00, 0x20002, false, {}},
    {Event::kKeyDown, 0x0B, 0x20002, false, {}},
    {Event::kFlagsChanged, 0, 0, false, {}},
};

void BM_BaselineBuildAndCopy(benchmark::State& state) {
    std::array<std::uint8_t, 10> sink{};
    std::uint8_t usage = 0;
    for (auto _ : state) {
        const hid::Report report = hid::makeReport(0x02, usage++);
        std::memcpy(sink.data(), report.data(), report.size());
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineBuildAndCopy);

// A controller with its key window and a channel that copies what it is given.
struct KeyPath {
    KeyPath() {
        controller.setWindow(&window);
        controller.setChannelInt(std::make_shared<CopyingChannel>());
    }
    sim::SimDispatch dispatch;
    test::InputControllerPorts ports;
    InputController controller{ports.parts(dispatch)};
    KeyWindow window{controller};
};

// processEvent on the event queue: lookup, state update, report, write.
void BM_ProcessEvent(benchmark::State& state) {
    KeyPath path;
    std::size_t i = 0;
    for (auto _ : state) path.controller.processEvent(kEvents[i++ % std::size(kEvents)]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProcessEvent);

// A press alone, beside a release below: a release writes its report first and tells the main
// queue only when the typing indicator starts or its hold has run out.
void BM_ProcessKeyDown(benchmark::State& state) {
    KeyPath path;
    const Event down{Event::kKeyDown, 0x00, 0, false, {}};
    for (auto _ : state) {
        path.controller.processEvent(down);
        path.dispatch.runPending();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProcessKeyDown);

void BM_ProcessKeyUp(benchmark::State& state) {
    KeyPath path;
    const Event up{Event::kKeyUp, 0x00, 0, false, {}};
    for (auto _ : state) {
        path.controller.processEvent(up);
        path.dispatch.runPending();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProcessKeyUp);

// From the application's dispatch through the event queue to the channel.
void BM_SendEventThroughQueue(benchmark::State& state) {
    KeyPath path;
    NoFramework framework;
    InputApplication app(path.dispatch, framework);
    app.setInputWindow(&path.window);
    std::size_t i = 0;
    for (auto _ : state) {
        app.sendEvent(kEvents[i++ % std::size(kEvents)]);
        path.dispatch.runPending();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendEventThroughQueue);

}  // namespace
}  // namespace morvala
