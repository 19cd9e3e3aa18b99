/*
 * Sends notifications over a private session bus, once with a fake notification server on it and
 * once without. The first case checks the fields as the server received them, the second the
 * return value and the log line. In both, the connection's event loop runs on its own thread and
 * is left before the test ends.
 */
#include "Platform/Linux/Desktop/DesktopUserNotifications.h"

#include <optional>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "tests/Support/ChildProcess.h"
#include "tests/Support/FakeNotificationServer.h"
#include "tests/Support/LogCapture.h"

namespace morvala {
namespace {

TEST(DesktopUserNotifications, TheServiceShowsTheTitleAndTheSentenceAsTextUnderTheProgramsNameAndIcon) {
    test::TestSessionBus bus(true);
    test::FakeNotificationServer server(bus.address());
    auto connection = sdbus::createSessionBusConnectionWithAddress(bus.address());
    connection->enterEventLoopAsync();
    lnx::DesktopUserNotifications notifications(*connection, "Morvala Bluetooth Service", "com.vostra.mvk.site");

    EXPECT_TRUE(notifications.deliverNotification("Could not connect", "“<Tom & Ann>” does not answer."));
    const auto shown = server.waitFor(1);
    // Stops the test when nothing arrived, because the lines below index the first notification.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].applicationName, "Morvala Bluetooth Service");
    EXPECT_EQ(shown[0].icon, "com.vostra.mvk.site");
    EXPECT_EQ(shown[0].summary, "Could not connect");
    EXPECT_EQ(shown[0].body, "“&lt;Tom &amp; Ann&gt;” does not answer.") << "a name is never read as markup";
    connection->leaveEventLoop();
}

TEST(DesktopUserNotifications, WithoutAServiceNothingIsShownAndTheCallerHearsSo) {
    // The bus itself is running and just has no notification server on it. The failure therefore
    // comes from the missing service and not from a missing connection.
    test::TestSessionBus bus(true);
    test::LogCapture log;
    auto connection = sdbus::createSessionBusConnectionWithAddress(bus.address());
    connection->enterEventLoopAsync();
    lnx::DesktopUserNotifications notifications(*connection, "Morvala Bluetooth Service", "com.vostra.mvk.site");
    EXPECT_FALSE(notifications.deliverNotification("Could not connect", "“Phone” does not answer."));
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind() with position 0 can match only at the start, so this checks the prefix. The reason
    // that follows it is left open, and is printed when the check fails.
    EXPECT_EQ(log.lines()[0].rfind("No desktop notification: ", 0), 0u) << log.lines()[0];
    connection->leaveEventLoop();
}

}  // namespace
}  // namespace morvala
