#include "Platform/Linux/Desktop/PortalAppearance.h"

#include <chrono>
#include <optional>

#include <sdbus-c++/sdbus-c++.h>

namespace morvala::lnx {

namespace {

const char* const kPortal = "org.freedesktop.portal.Desktop";
const char* const kPortalPath = "/org/freedesktop/portal/desktop";
const char* const kSettings = "org.freedesktop.portal.Settings";

// XDG Desktop Portal, Settings: org.freedesktop.appearance color-scheme.
enum class ColorScheme : std::uint32_t { kNoPreference = 0, kPreferDark = 1, kPreferLight = 2 };

// The portal's value; nothing when there is no portal or it does not know the key.
std::optional<std::uint32_t> colorScheme(sdbus::IConnection& connection) {
    try {
        auto portal = sdbus::createProxy(connection, kPortal, kPortalPath);
        sdbus::Variant value;
        // Read is in every version of the interface; it wraps the value in one more variant.
        portal->callMethod("Read")
            .onInterface(kSettings)
            .withTimeout(std::chrono::seconds(2))
            .withArguments("org.freedesktop.appearance", "color-scheme")
            .storeResultsTo(value);
        if (value.containsValueOfType<sdbus::Variant>()) value = value.get<sdbus::Variant>();
        if (!value.containsValueOfType<std::uint32_t>()) return std::nullopt;
        return value.get<std::uint32_t>();
    } catch (const sdbus::Error&) {
        return std::nullopt;
    }
}

}  // namespace

Value PortalAppearance::appleInterfaceStyle() const {
    const auto scheme = colorScheme(connection_);
    if (scheme == static_cast<std::uint32_t>(ColorScheme::kPreferDark)) return Value("Dark");
    if (scheme == static_cast<std::uint32_t>(ColorScheme::kPreferLight)) return Value();
    return paletteIsDark_ && paletteIsDark_() ? Value("Dark") : Value();
}

}  // namespace morvala::lnx
