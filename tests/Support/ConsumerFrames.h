#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/ConsumerUsages.h"
#include "Foundation/Value.h"

namespace morvala::test {

// One Consumer Control report as the usages in its two slots; a failure prints them by name.
struct ConsumerFrame {
    std::uint16_t first = consumer::kNone;
    std::uint16_t second = consumer::kNone;
    bool operator==(const ConsumerFrame&) const = default;
};

inline void PrintTo(const ConsumerFrame& frame, std::ostream* out) {
    *out << "[" << consumer::describeUsage(frame.first) << ", " << consumer::describeUsage(frame.second) << "]";
}

// The consumer reports among frames written on the interrupt channel (keyboard reports are
// left out), each checked for its header and length.
inline std::vector<ConsumerFrame> consumerFrames(const std::vector<Data>& frames) {
    std::vector<ConsumerFrame> out;
    for (const Data& bytes : frames) {
        if (bytes.size() < 2 || bytes[1] != 0x02) continue;
        EXPECT_EQ(bytes.size(), 6u);
        EXPECT_EQ(bytes[0], 0xA1);
        if (bytes.size() != 6) continue;
        out.push_back({static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8), static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8)});
    }
    return out;
}

}  // namespace morvala::test
