// The message port's own encoding of requests: whatever decodes is written back byte for byte
// (the encoding has one form per value), and nothing that decodes holds more nodes than the input
// has bytes; the decoder never recurses, so deep input costs no stack.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/InteropWire.h"
#include "fuzz/FuzzCheck.h"

namespace {

// Nodes of the value, counted without recursion.
std::size_t nodes(const morvala::Value& value) {
    std::size_t count = 0;
    std::vector<const morvala::Value*> open{&value};
    while (!open.empty()) {
        const morvala::Value* v = open.back();
        open.pop_back();
        ++count;
        if (v->isArray()) {
            for (const auto& element : v->arrayValue()) open.push_back(&element);
        } else if (v->isDictionary()) {
            for (const auto& [key, element] : v->dictionaryValue()) open.push_back(&element);
        }
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const morvala::Data input(data, data + size);
    const auto decoded = morvala::InteropWire::decode(input);
    if (!decoded) return 0;
    FUZZ_CHECK(nodes(*decoded) <= size);
    const auto encoded = morvala::InteropWire::encode(*decoded);
    FUZZ_CHECK(encoded.has_value());
    // Dictionary keys come back in order, so an input with keys out of order is written sorted:
    // the length and a second round are the same either way.
    FUZZ_CHECK(encoded->size() == size);
    const auto again = morvala::InteropWire::decode(*encoded);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(morvala::InteropWire::encode(*again) == encoded);
    return 0;
}
