#include "Platform/Linux/Desktop/DesktopUserNotifications.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "Foundation/Log.h"

namespace morvala::lnx {

namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
// Desktop Notifications 1.2: the server's own expiry.
constexpr std::int32_t kServerDefaultTimeout = -1;
// A service that is there answers at once; one that is not must not hold up the agent.
constexpr auto kAnswerTimeout = std::chrono::milliseconds(500);

// The body may be read as markup (the "body-markup" capability): names stay text.
std::string escapedMarkup(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

bool DesktopUserNotifications::deliverNotification(const std::string& title, const std::string& informativeText) {
    try {
        auto service = sdbus::createProxy(connection_, kService, kPath);
        std::uint32_t id = 0;
        service->callMethod("Notify")
            .onInterface(kService)
            .withTimeout(kAnswerTimeout)
            .withArguments(applicationName_, std::uint32_t{0}, iconName_, title, escapedMarkup(informativeText),
                           std::vector<std::string>{}, std::map<std::string, sdbus::Variant>{}, kServerDefaultTimeout)
            .storeResultsTo(id);
        return true;
    } catch (const sdbus::Error& error) {
        Log::info("No desktop notification: %@", error.getMessage());
        return false;
    }
}

}  // namespace morvala::lnx
