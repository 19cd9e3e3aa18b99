#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Foundation/PropertyListLimits.h"
#include "tests/Foundation/PropertyListDocuments.h"

// Hostile property lists of at most 4 MiB, the faults once found (deep nesting behind a document
// type, shared objects, entities, a document that grows on writing) and the largest documents the
// budget still takes: what the benchmarks of reading them, in-process and in the real programs,
// feed in.
namespace morvala::bench {

using namespace std::string_literals;
using test::bigEndian;
using test::binaryPlist;
using test::marker;

struct Case {
    const char* name;
    std::function<std::string()> make;
};

// An array of `count` references (two bytes each) to object 1.
inline std::string sharedArray(std::size_t count, int width) {
    std::string object = marker(0xA, count);
    for (std::size_t i = 0; i < count; ++i) object += bigEndian(1, width);
    return object;
}

// A dictionary of `count` keys of 20 characters, each holding `true`, in binary.
inline std::string manyKeys(std::size_t count) {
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

inline const std::vector<Case>& hostileDocuments() {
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

}  // namespace morvala::bench
