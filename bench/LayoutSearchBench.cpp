// The layout search runs once per typed character, and the XKB adapter rebuilds the data at
// every layout change: both should stay far below the 40 ms that typing a character takes.
#include <benchmark/benchmark.h>

#include "Agent/InputController.h"
#include "tests/Support/InputControllerPorts.h"
#include "Agent/KeyLayoutSearch.h"
#include "Foundation/Utf16.h"
#include "Platform/Linux/X11/XkbInputSources.h"
#include "Platform/Linux/X11/XkbKeyLayout.h"
#include "Platform/Sim/SimBluetooth.h"
#include "Platform/Sim/SimDispatch.h"
#include "Platform/Sim/SimInputSources.h"

namespace morvala {
namespace {

const char* const kLayouts[] = {"us", "de"};

Data layoutData(const char* name) {
    lnx::XkbContext context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    lnx::XkbKeymap keymap = lnx::compileKeymap(context.get(), name);
    return keymap ? lnx::keyLayoutDataFromKeymap(keymap.get(), 0) : Data{};
}

// Mixed text: table 0, Shift, Option on de, and a character that no key gives (the full scan).
const std::u16string kText = Utf16::fromUtf8("Hello, World! user@example.org {1+2} \u00e9");

void BM_SearchPerCharacter(benchmark::State& state) {
    const Data data = layoutData(kLayouts[state.range(0)]);
    state.SetLabel(kLayouts[state.range(0)]);
    for (auto _ : state) {
        for (char16_t c : kText) benchmark::DoNotOptimize(findKeyForCharacter(data.data(), data.size(), c));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kText.size()));
}
BENCHMARK(BM_SearchPerCharacter)->DenseRange(0, 1);

void BM_SearchMissingCharacter(benchmark::State& state) {
    const Data data = layoutData(kLayouts[state.range(0)]);
    state.SetLabel(kLayouts[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(findKeyForCharacter(data.data(), data.size(), u'\u4E2D'));
}
BENCHMARK(BM_SearchMissingCharacter)->DenseRange(0, 1);

void BM_BuildFromKeymap(benchmark::State& state) {
    lnx::XkbContext context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    lnx::XkbKeymap keymap = lnx::compileKeymap(context.get(), kLayouts[state.range(0)]);
    state.SetLabel(kLayouts[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(lnx::keyLayoutDataFromKeymap(keymap.get(), 0));
}
BENCHMARK(BM_BuildFromKeymap)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_CompileAndBuildByName(benchmark::State& state) {
    state.SetLabel(kLayouts[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(lnx::XkbInputSource::fromNames(kLayouts[state.range(0)]));
}
BENCHMARK(BM_CompileAndBuildByName)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// A dead-key sequence searched in the data with the compose table's records: the base keys'
// records first, then the terminators.
void BM_SearchDeadKeySequence(benchmark::State& state) {
    const auto source = lnx::XkbInputSource::fromNames("de", "", "C.UTF-8");
    const KeyLayoutBytes data = *source->unicodeKeyLayoutData();
    const char16_t target = state.range(0) == 0 ? u'\u00e9' : u'^';
    state.SetLabel(state.range(0) == 0 ? "de e-acute" : "de spacing circumflex");
    for (auto _ : state) benchmark::DoNotOptimize(findDeadKeySequence(data.bytes, data.length, target));
}
BENCHMARK(BM_SearchDeadKeySequence)->DenseRange(0, 1);

// Typed characters end to end on virtual time: source, substitution, search, the reports and
// the steps between them.
void BM_TypeText(benchmark::State& state) {
    sim::SimDispatch dispatch;
    sim::SimBluetooth bluetooth{dispatch};
    auto host = bluetooth.addHost("00-1b-dc-0a-0b-0c", "Phone");
    auto channel = host->openIncoming(bt::kPSMInterrupt);
    sim::SimInputSources sources{dispatch};
    sources.current = lnx::XkbInputSource::fromNames("de", "", "C.UTF-8");
    test::InputControllerPorts ports;
    InputController controller{ports.parts(dispatch, {.inputSources = &sources})};
    controller.setChannelInt(channel);
    const std::string text = "a@\u00e9";
    for (auto _ : state) {
        controller.processString(text);
        dispatch.advanceSeconds(1);
        state.PauseTiming();
        host->clearWrites();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 3));
}
BENCHMARK(BM_TypeText);

}  // namespace
}  // namespace morvala
