// What hostile property lists of at most 4 MiB cost: the faults once found (deep nesting behind a
// document type, shared objects, entities, a document that grows on writing) and the largest
// documents the budget still takes. Each case decodes, writes back what it accepted, and, as a
// program does with its settings file, starts a store on it and merges it again. Reported: the
// time per case and the peak of resident memory above the process's size before it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Common/Config.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "Foundation/PropertyListLimits.h"
#include "Platform/Sim/SimDispatch.h"
#include "Platform/Sim/SimFiles.h"
#include "Platform/Sim/SimNotifications.h"
#include "Platform/Sim/SimSignature.h"
#include "tests/Foundation/PropertyListDocuments.h"

namespace {

using namespace morvala;
using namespace std::string_literals;
using test::bigEndian;
using test::binaryPlist;
using test::marker;

constexpr const char* kGroup = "Q5ZK2RW8XM.com.vostra.mvk.site";

struct Case {
    const char* name;
    std::function<std::string()> make;
};

// An array of `count` references (two bytes each) to object 1.
std::string sharedArray(std::size_t count, int width) {
    std::string object = marker(0xA, count);
    for (std::size_t i = 0; i < count; ++i) object += bigEndian(1, width);
    return object;
}

// A dictionary of `count` keys of 20 characters, each holding `true`, in binary.
std::string manyKeys(std::size_t count) {
    std::vector<std::string> objects{marker(0xD, count)};
    for (std::size_t i = 0; i < count; ++i) objects[0] += bigEndian(2 + i, 4);
    for (std::size_t i = 0; i < count; ++i) objects[0] += bigEndian(1, 4);
    objects.push_back("\x09"s);
    for (std::size_t i = 0; i < count; ++i) {
        std::string key = "key-" + std::to_string(i);
        key.resize(20, '.');
        objects.push_back(marker(0x5, key.size()) + key);
    }
    return binaryPlist(objects, 4);
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"xml_200000_levels_behind_a_quoted_gt",
         [] { return test::nestedXml(200000, "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"x><!--\">"); }},
        {"binary_200000_levels", [] { return test::nestedBinary(200000); }},
        {"binary_32KiB_string_32568_references",
         [] { return binaryPlist({sharedArray(32568, 2), marker(0x5, 32768) + std::string(32768, 'x')}, 2); }},
        {"binary_500_levels_128_references",
         [] {
             std::vector<std::string> objects{sharedArray(128, 2)};
             for (int level = 1; level < 500; ++level) objects.push_back("\xa1"s + bigEndian(static_cast<std::uint64_t>(level + 1), 2));
             objects.push_back("\x09"s);
             return binaryPlist(objects, 2);
         }},
        {"binary_doubling_chain_of_40",
         [] {
             std::vector<std::string> objects;
             for (char next = 1; next <= 40; ++next) objects.push_back("\xa2"s + next + next);
             objects.push_back("\x09"s);
             return binaryPlist(objects);
         }},
        {"xml_entities_declared",
         [] {
             return "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                    "<plist><string>&b;</string></plist>"s;
         }},
        {"xml_4MiB_of_true", [] {
             std::string xml = "<plist><array>";
             while (xml.size() < PropertyList::kMaxDocumentSize - 32) xml += "<true/>";
             return xml + "</array></plist>";
         }},
        {"binary_4MiB_of_references", [] { return binaryPlist({sharedArray(1040000, 4), "\x09"s}, 4); }},
        {"largest_accepted_binary_array", [] { return binaryPlist({sharedArray(100000, 4), "\x09"s}, 4); }},
        {"largest_accepted_binary_dictionary", [] { return manyKeys(40000); }},
        {"largest_accepted_shared_string",
         [] { return binaryPlist({sharedArray(127, 2), marker(0x5, 32768) + std::string(32768, 'x')}, 2); }},
        {"largest_accepted_xml_string", [] {
             return "<plist><string>" + std::string(PropertyList::kMaxDocumentSize - 512, 'x') + "</string></plist>";
         }},
    };
    return all;
}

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

void BM_HostileInput(benchmark::State& state, const Case& c) {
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
    for (const Case& c : cases()) {
        benchmark::RegisterBenchmark((std::string("BM_HostileInput/") + c.name).c_str(), BM_HostileInput, c)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return true;
}();

}  // namespace
