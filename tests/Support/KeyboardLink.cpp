#include "tests/Support/KeyboardLink.h"

#include <gtest/gtest.h>

namespace morvala::test {

std::vector<KeyboardLink::Pair> KeyboardLink::reports() const {
    std::vector<Pair> out;
    for (const auto& bytes : host->writesOn(bt::kPSMInterrupt)) {
        EXPECT_EQ(bytes.size(), 10u);
        if (bytes.size() != 10) continue;
        EXPECT_EQ(bytes[0], 0xA1);
        EXPECT_EQ(bytes[1], 0x01);
        EXPECT_EQ(bytes[3], 0x00);
        for (int i = 5; i < 10; ++i) EXPECT_EQ(bytes[i], 0x00);
        out.emplace_back(bytes[2], bytes[4]);
    }
    return out;
}

}  // namespace morvala::test
