// What hostile property lists of at most 4 MiB cost (bench/HostileDocuments.h). Each case
// decodes, writes back what it accepted, and, as a program does with its settings file, starts a
// store on it and merges it again. Reported: the time per case and the peak of resident memory
// above the process's size before it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <string>

#include "Common/Config.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "Platform/Sim/SimDispatch.h"
#include "Platform/Sim/SimFiles.h"
#include "Platform/Sim/SimNotifications.h"
#include "Platform/Sim/SimSignature.h"
#include "bench/HostileDocuments.h"

namespace {

using namespace morvala;

constexpr const char* kGroup = "Q5ZK2RW8XM.com.vostra.mvk.site";

long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, field.size(), field) == 0) return std::stol(line.substr(field.size()));
    }
    return 0;
}

// What a program does with the bytes: decode and write back; start a store on them as its
// settings file, and merge them again as written by another program.
bool handle(const std::string& bytes) {
    const Decoded decoded = PropertyList::decode(bytes);
    if (decoded.ok()) benchmark::DoNotOptimize(PropertyList::encodeXML(decoded.value));
    sim::SimDispatch dispatch;
    sim::SimNotifications notifications(dispatch);
    sim::SimSignature signature(sim::SimSignature::grantingGroup(kGroup));
    sim::SimFiles files;
    files.setContainer(kGroup, "/home/user/.config/" + std::string(kGroup));
    const std::string path = "/home/user/.config/" + std::string(kGroup) + "/Library/Application Support/Morvala/Config.plist";
    files.putFile(path, bytes);
    Config store({files, signature, notifications});
    store.update();
    return decoded.ok();
}

void BM_HostileInput(benchmark::State& state, const bench::Case& c) {
    Log::setSink([](LogLevel, const std::string&) {});
    const std::string bytes = c.make();
    // The peak of one run above the size before it, from a trimmed heap and a reset high-water mark.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKiB("VmRSS:");
    bool accepted = handle(bytes);
    const long peak = statusKiB("VmHWM:");
    for (auto _ : state) accepted = handle(bytes);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.counters["accepted"] = accepted ? 1 : 0;
    state.counters["peak_above_MB"] = static_cast<double>(peak - before) / 1024.0;
    Log::setSink({});
}

const bool kRegistered = [] {
    for (const bench::Case& c : bench::hostileDocuments()) {
        benchmark::RegisterBenchmark((std::string("BM_HostileInput/") + c.name).c_str(), BM_HostileInput, c)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return true;
}();

}  // namespace
