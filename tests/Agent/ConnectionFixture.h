/*
 * Gives the connection controller's tests their gtest fixture over the rig, with the expected log
 * of a full teardown and a check that nothing is left of a connection.
 */
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Agent/ConnectionRig.h"

namespace morvala::test {

using Lines = std::vector<std::string>;
constexpr std::uint64_t kSecond = seconds(1.0);

// The connection controller's tests: the rig, and what a whole teardown logs.
class Connection : public ::testing::Test, protected ConnectionRig {
protected:
    Lines teardownLines() const {
        return {"Closing INT channel.",   "HID Interrupt channel closed", "Closing CTL channel.",
                "HID Control channel closed", "Closing Device connection.",  "Device connection closed."};
    }
    // These checks do not stop the test, so one run shows each part that is left over.
    void expectIdle() {
        EXPECT_EQ(controller.device(), nullptr);
        EXPECT_EQ(controller.service(), nullptr);
        EXPECT_EQ(controller.channelCtl(), nullptr);
        EXPECT_EQ(controller.channelInt(), nullptr);
        EXPECT_FALSE(controller.busy());
    }
};

}  // namespace morvala::test
