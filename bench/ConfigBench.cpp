// One effective write of the device list in one program and the merges it causes: the writer
// encodes and saves its whole dictionary, then both programs re-read the file; the writer finds
// it equal, the other program sets "Devices" and its observer turns the list into records.
#include <benchmark/benchmark.h>

#include "Common/Config.h"
#include "Common/Device.h"
#include "Common/DevicesTransformer.h"
#include "Foundation/HotKeyDictionary.h"
#include "Foundation/Log.h"
#include "Platform/Linux/XdgFiles.h"
#include "Platform/Sim/SimDispatch.h"
#include "Platform/Sim/SimFiles.h"
#include "Platform/Sim/SimNotifications.h"
#include "Platform/Sim/SimSignature.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/ScopedVariable.h"

namespace {

using namespace morvala;

constexpr const char* kGroup = "Q5ZK2RW8XM.com.vostra.mvk.site";

Value deviceList(int count, int generation) {
    Value list = Value::array();
    for (int i = 0; i < count; ++i) {
        const auto keyCode = static_cast<std::uint16_t>(i % 50);
        const Value hotkey = makeHotKeyDictionary({keyCode, modifier_flags::kCommand | modifier_flags::kShift, "d"});
        Value entry = Value::dictionary();
        entry.set("address", "00-1a-7d-da-71-" + std::to_string(i));
        entry.set("title", "Device " + std::to_string(i) + (i == 0 ? "/" + std::to_string(generation) : ""));
        entry.set("type", "iphone");
        entry.set("hotkey", hotkey);
        list.append(entry);
    }
    return list;
}

// The other program's view: the device list controller reloads on every merged change.
struct DevicesReloader final : Observer {
    void observeValueForKeyPath(const std::string&, const Observable&, const Change& change) override {
        benchmark::DoNotOptimize(transformer.transformedValue(change.newValue));
    }
    DevicesTransformer transformer;
};

void writeAndMerge(benchmark::State& state, Files& files) {
    Log::setSink([](LogLevel, const std::string&) {});  // set-up lines, once per run
    sim::SimDispatch dispatch;
    sim::SimNotifications notifications(dispatch);
    sim::SimSignature signature(sim::SimSignature::grantingGroup(kGroup));
    Config writer({files, signature, notifications});
    Config reader({files, signature, notifications});
    writer.setValue(true, "DarkMode");
    writer.setValue("00-1a-7d-da-71-0", "LastConnectedDevice");
    DevicesReloader reloader;
    reader.addObserver(reloader, "Devices", ObservingOptionNew);

    const int count = static_cast<int>(state.range(0));
    // Two lists that differ in one title, so that every write is an effective one.
    const Value lists[2] = {deviceList(count, 0), deviceList(count, 1)};
    int generation = 0;
    for (auto _ : state) {
        writer.setValue(lists[generation ^= 1], "Devices");
        dispatch.runPending();
    }
    state.counters["file_bytes"] = static_cast<double>(files.readFile(writer.path()).bytes->size());
    state.SetComplexityN(count);
}

void BM_WriteAndMergeInMemory(benchmark::State& state) {
    sim::SimFiles files;
    files.setContainer(kGroup, "/home/user/.config/" + std::string(kGroup));
    writeAndMerge(state, files);
}

// The same on the real disk: the atomic replace (temporary file, fsync, rename) included.
void BM_WriteAndMergeOnDisk(benchmark::State& state) {
    test::TemporaryFolder home;
    test::ScopedVariable config("XDG_CONFIG_HOME", home.path().c_str());
    lnx::XdgFiles files;
    writeAndMerge(state, files);
}

BENCHMARK(BM_WriteAndMergeInMemory)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_WriteAndMergeOnDisk)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace
