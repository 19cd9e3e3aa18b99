/*
 * Checks how the dark or light style is chosen from two sources, the desktop portal's color scheme
 * and the palette. Each case gets a private bus, a fake portal on it or none, and a palette answer
 * supplied by a lambda. The appearance asks over a connection of its own, and its style is
 * compared with the one the case expects.
 */
#include "Platform/Linux/Desktop/PortalAppearance.h"

#include <optional>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "tests/Support/ChildProcess.h"

namespace morvala {
namespace {

// The settings portal of a desktop, on a bus of its own: answers "Read" for the appearance's
// color scheme with the value the test gives (none: an error, as for an unknown key), wrapped
// in one more variant as the interface's Read does.
class FakePortal {
public:
    explicit FakePortal(const std::string& address)
        : connection_(sdbus::createSessionBusConnectionWithAddress(address)),
          object_(sdbus::createObject(*connection_, "/org/freedesktop/portal/desktop")) {
        object_->registerMethod("Read")
            .onInterface("org.freedesktop.portal.Settings")
            .implementedAs([this](const std::string& space, const std::string& key) {
                if (space != "org.freedesktop.appearance" || key != "color-scheme" || !scheme)
                    throw sdbus::Error("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
                return sdbus::Variant(sdbus::Variant(*scheme));
            });
        object_->finishRegistration();
        connection_->requestName("org.freedesktop.portal.Desktop");
        connection_->enterEventLoopAsync();
    }
    ~FakePortal() { connection_->leaveEventLoop(); }

    // Read at each call, so the test can set it after construction, as long as that is before the
    // first query.
    std::optional<std::uint32_t> scheme;

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
};

struct Case {
    // Becomes part of the test's name, so it must be unique and free of spaces and punctuation.
    const char* name;
    bool portal;
    std::optional<std::uint32_t> scheme;
    bool paletteDark;
    bool dark;
};

class DesktopAppearance : public testing::TestWithParam<Case> {};

TEST_P(DesktopAppearance, TheColorSchemeDecidesAndThePaletteOnlyWithoutAPreference) {
    const Case& c = GetParam();
    test::TestSessionBus bus(true);
    // Optional, so that a case without a portal leaves the name unowned; declared after the bus,
    // so that the portal is gone before the bus is.
    std::optional<FakePortal> portal;
    if (c.portal) {
        portal.emplace(bus.address());
        portal->scheme = c.scheme;
    }
    auto connection = sdbus::createSessionBusConnectionWithAddress(bus.address());
    connection->enterEventLoopAsync();
    lnx::PortalAppearance appearance(*connection, [&] { return c.paletteDark; });

    // Light is the absence of a style: an empty Value, not a string.
    EXPECT_EQ(appearance.appleInterfaceStyle(), c.dark ? Value("Dark") : Value());
    connection->leaveEventLoop();
}

// Schemes 1 and 2 overrule a palette that says the opposite; 0, an error and a missing portal
// leave the choice to the palette. The row with 7 has a light palette, so it shows only that 7 is
// not taken for dark.
INSTANTIATE_TEST_SUITE_P(Cases, DesktopAppearance,
                         testing::Values(Case{"PreferDark", true, 1, false, true},
                                         Case{"PreferLight", true, 2, true, false},
                                         Case{"NoPreferenceDarkPalette", true, 0, true, true},
                                         Case{"NoPreferenceLightPalette", true, 0, false, false},
                                         Case{"UnknownKeyDarkPalette", true, std::nullopt, true, true},
                                         Case{"UnknownValue", true, 7, false, false},
                                         Case{"NoPortalDarkPalette", false, std::nullopt, true, true},
                                         Case{"NoPortalLightPalette", false, std::nullopt, false, false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace morvala
