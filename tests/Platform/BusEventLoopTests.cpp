#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "Platform/Linux/Bus/SessionBus.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/ScopedVariable.h"

namespace morvala::lnx {
namespace {

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// When the session ends its bus goes first; the program must say so and go on, not abort.
TEST(SessionBusLoop, ABusThatGoesAwayIsLoggedAndTheProgramGoesOn) {
    auto daemon = std::make_unique<test::TestSessionBus>(true);
    test::ScopedVariable address{"DBUS_SESSION_BUS_ADDRESS", daemon->address().c_str()};
    test::LogCapture log;
    {
        SessionBus bus;
        daemon.reset();
        EXPECT_TRUE(eventually(
            [&] { return log.contains("The D-Bus session bus has gone away: the other programs can no longer be reached."); }));
    }
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(SessionBusLoop, LeavingTheLoopAtTheEndSaysNothing) {
    test::TestSessionBus daemon(true);
    test::ScopedVariable address{"DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str()};
    test::LogCapture log;
    { SessionBus bus; }
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace morvala::lnx
