// The key-layout searches over arbitrary layout data: every offset and count comes from outside,
// so any bytes give a match or none, and a match is a key and a combination the data holds.
#include <cstddef>
#include <cstdint>

#include "Agent/KeyLayoutSearch.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes are the character; the rest is the layout data.
    const char16_t target = static_cast<char16_t>(data[0] | data[1] << 8);
    const auto match = morvala::findKeyForCharacter(data + 2, size - 2, target);
    if (match) FUZZ_CHECK(match->combination != morvala::kNoCombination && (match->combination & 0x04) == 0);
    // The dead-key search walks the same bytes further: records, their entries, the terminators.
    if (const auto sequence = morvala::findDeadKeySequence(data + 2, size - 2, target)) {
        for (const morvala::KeyLayoutMatch& m : {sequence->deadKey, sequence->base})
            FUZZ_CHECK(m.combination != morvala::kNoCombination && (m.combination & 0x04) == 0);
    }
    return 0;
}
