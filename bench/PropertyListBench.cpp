// Decoding what comes from outside: the settings file of 1000 devices (about 125 KB of XML) in
// both forms, and a long flat array, whose cost must grow with its length only.
#include <benchmark/benchmark.h>

#include <string>

#include "Foundation/PropertyList.h"
#include "bench/DeviceList.h"

namespace {

using namespace morvala;

Value settings(int devices) {
    Value root = Value::dictionary();
    root.set("Devices", bench::deviceList(devices, 0));
    root.set("DarkMode", true);
    root.set("LastConnectedDevice", "00-1a-7d-da-71-0");
    return root;
}

void decodes(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) benchmark::DoNotOptimize(PropertyList::decode(bytes));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_DecodeSettingsXml(benchmark::State& state) {
    decodes(state, PropertyList::encodeXML(settings(static_cast<int>(state.range(0)))).bytes);
}
void BM_DecodeSettingsBinary(benchmark::State& state) {
    decodes(state, PropertyList::encodeBinary(settings(static_cast<int>(state.range(0)))).bytes);
}

// An array of n integers in binary: the cost per element stays flat as n grows.
void BM_DecodeFlatArrayBinary(benchmark::State& state) {
    Array items(static_cast<std::size_t>(state.range(0)), Value(7));
    decodes(state, PropertyList::encodeBinary(Value(std::move(items))).bytes);
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_DecodeSettingsXml)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeSettingsBinary)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeFlatArrayBinary)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace
