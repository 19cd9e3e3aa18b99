// Reading and writing what comes from outside: the settings file of 1000 devices (about 380 KB of
// XML) in both forms, beside libplist's own decode and encode of the same bytes (the tree it
// makes, without turning it into values), and a long flat array, whose cost must grow with its
// length only.
#include <benchmark/benchmark.h>

#include <plist/plist.h>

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

void libplistDecodes(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        plist_t tree = nullptr;
        plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &tree);
        benchmark::DoNotOptimize(tree);
        plist_free(tree);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

std::string settingsXml(const benchmark::State& state) { return PropertyList::encodeXML(settings(static_cast<int>(state.range(0)))).bytes; }
std::string settingsBinary(const benchmark::State& state) {
    return PropertyList::encodeBinary(settings(static_cast<int>(state.range(0)))).bytes;
}

void BM_DecodeSettingsXml(benchmark::State& state) { decodes(state, settingsXml(state)); }
void BM_DecodeSettingsBinary(benchmark::State& state) { decodes(state, settingsBinary(state)); }
void BM_LibplistDecodeSettingsXml(benchmark::State& state) { libplistDecodes(state, settingsXml(state)); }
void BM_LibplistDecodeSettingsBinary(benchmark::State& state) { libplistDecodes(state, settingsBinary(state)); }

void BM_EncodeSettingsXml(benchmark::State& state) {
    const Value root = settings(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(PropertyList::encodeXML(root));
}

void BM_LibplistEncodeSettingsXml(benchmark::State& state) {
    const std::string xml = settingsXml(state);
    plist_t tree = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &tree);
    for (auto _ : state) {
        char* bytes = nullptr;
        std::uint32_t length = 0;
        plist_to_xml(tree, &bytes, &length);
        benchmark::DoNotOptimize(bytes);
        plist_to_xml_free(bytes);
    }
    plist_free(tree);
}

// An array of n integers in binary: the cost per element stays flat as n grows.
void BM_DecodeFlatArrayBinary(benchmark::State& state) {
    Array items(static_cast<std::size_t>(state.range(0)), Value(7));
    decodes(state, PropertyList::encodeBinary(Value(std::move(items))).bytes);
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_DecodeSettingsXml)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibplistDecodeSettingsXml)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeSettingsBinary)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibplistDecodeSettingsBinary)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeSettingsXml)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibplistEncodeSettingsXml)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeFlatArrayBinary)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace
