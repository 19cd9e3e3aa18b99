// One effective write of the device list in one program and the merges it causes: the writer
// encodes and saves its whole dictionary, then both programs re-read the file; the writer finds
// it equal, the other program sets "Devices" and its observer turns the list into records.
#include <benchmark/benchmark.h>

#include <plist/plist.h>

#include "Common/Config.h"
#include "Common/Device.h"
#include "Common/DevicesTransformer.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "Platform/Linux/Files/XdgFiles.h"
#include "Platform/Sim/SimDispatch.h"
#include "Platform/Sim/SimFiles.h"
#include "Platform/Sim/SimNotifications.h"
#include "Platform/Sim/SimSignature.h"
#include "bench/DeviceList.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/ScopedVariable.h"

namespace {

using namespace morvala;

constexpr const char* kGroup = "Q5ZK2RW8XM.com.vostra.mvk.site";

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
    const Value lists[2] = {bench::deviceList(count, 0), bench::deviceList(count, 1)};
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

Value settingsOf(int devices) {
    Value root = Value::dictionary();
    root.set("Devices", bench::deviceList(devices, 0));
    root.set("DarkMode", true);
    root.set("LastConnectedDevice", "00-1a-7d-da-71-0");
    return root;
}

// The least a write and its merges must do, with our own reader and writer: encode the
// dictionary, write the bytes to the same file the same way, and decode them twice (the writer's
// merge and the other program's).
void floorAlone(benchmark::State& state, Files& files, const std::string& path) {
    const Value root = settingsOf(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        const PropertyList::Encoded xml = PropertyList::encodeXML(root);
        files.writeAtomically(path, xml.bytes);
        benchmark::DoNotOptimize(PropertyList::decode(xml.bytes));
        benchmark::DoNotOptimize(PropertyList::decode(xml.bytes));
        size = xml.bytes.size();
    }
    state.counters["file_bytes"] = static_cast<double>(size);
}

void BM_FloorInMemory(benchmark::State& state) {
    sim::SimFiles files;
    floorAlone(state, files, "/home/user/Config.plist");
}

void BM_FloorOnDisk(benchmark::State& state) {
    test::TemporaryFolder folder;
    lnx::XdgFiles files;
    floorAlone(state, files, folder.path() + "/Config.plist");
}

// libplist alone on the same dictionary, for comparison: encode it as XML, write the bytes the
// same way and decode them back twice.
void libplistAlone(benchmark::State& state, Files& files, const std::string& path) {
    const std::string xml = PropertyList::encodeXML(settingsOf(static_cast<int>(state.range(0)))).bytes;
    plist_t tree = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &tree);
    for (auto _ : state) {
        char* bytes = nullptr;
        std::uint32_t length = 0;
        plist_to_xml(tree, &bytes, &length);
        files.writeAtomically(path, std::string(bytes, length));
        for (int merge = 0; merge < 2; ++merge) {
            plist_t back = nullptr;
            plist_from_xml(bytes, length, &back);
            benchmark::DoNotOptimize(back);
            plist_free(back);
        }
        plist_to_xml_free(bytes);
    }
    plist_free(tree);
    state.counters["file_bytes"] = static_cast<double>(xml.size());
}

void BM_LibplistAloneInMemory(benchmark::State& state) {
    sim::SimFiles files;
    libplistAlone(state, files, "/home/user/Config.plist");
}

void BM_LibplistAloneOnDisk(benchmark::State& state) {
    test::TemporaryFolder folder;
    lnx::XdgFiles files;
    libplistAlone(state, files, folder.path() + "/Config.plist");
}

BENCHMARK(BM_FloorInMemory)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorOnDisk)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibplistAloneInMemory)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibplistAloneOnDisk)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteAndMergeInMemory)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_WriteAndMergeOnDisk)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace
