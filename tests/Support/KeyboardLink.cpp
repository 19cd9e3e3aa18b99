/*
 * Decodes the frames the host received on the interrupt channel, checking their fixed bytes;
 * reports builds on twoKeyReports and expects an empty second key slot.
 */
#include "tests/Support/KeyboardLink.h"

#include <gtest/gtest.h>

namespace morvala::test {

std::vector<KeyboardLink::TwoKeys> KeyboardLink::twoKeyReports() const {
    std::vector<TwoKeys> out;
    for (const auto& bytes : host->writesOn(bt::kPSMInterrupt)) {
        EXPECT_EQ(bytes.size(), 10u);
        // EXPECT_EQ lets the function go on, so a frame of another length is dropped before its
        // bytes are indexed.
        if (bytes.size() != 10) continue;
        EXPECT_EQ(bytes[0], 0xA1);
        EXPECT_EQ(bytes[1], 0x01);
        EXPECT_EQ(bytes[3], 0x00);
        for (int i = 6; i < 10; ++i) EXPECT_EQ(bytes[i], 0x00);
        out.push_back({bytes[2], bytes[4], bytes[5]});
    }
    return out;
}

std::vector<KeyboardLink::Pair> KeyboardLink::reports() const {
    std::vector<Pair> out;
    for (const TwoKeys& r : twoKeyReports()) {
        EXPECT_EQ(r.second, 0x00);
        out.emplace_back(r.modifiers, r.first);
    }
    return out;
}

}  // namespace morvala::test
