/*
 * Runs a SessionBus against a private bus daemon and reads the log to tell two endings apart: the
 * daemon disappearing under a live connection, which gives one line, and an ordinary destruction,
 * which gives none.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "Platform/Linux/Bus/SessionBus.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/ScopedVariable.h"
#include "tests/Support/Wait.h"

namespace morvala::lnx {
namespace {

using test::eventually;

// When the session ends its bus goes first; the program must say so and go on, not abort.
TEST(SessionBusLoop, ABusThatGoesAwayIsLoggedAndTheProgramGoesOn) {
    // Held by pointer so that the daemon can be ended while the SessionBus is still alive. The
    // address variable has to be set before that bus is constructed, as it is given no address
    // itself.
    auto daemon = std::make_unique<test::TestSessionBus>(true);
    test::ScopedVariable address{"DBUS_SESSION_BUS_ADDRESS", daemon->address().c_str()};
    test::LogCapture log;
    {
        SessionBus bus;
        daemon.reset();
        EXPECT_TRUE(eventually(
            [&] { return log.contains("The D-Bus session bus has gone away: the other programs can no longer be reached."); }));
    }
    // Counted after the bus is destroyed, so a second message from its destructor would be noticed
    // too.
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
