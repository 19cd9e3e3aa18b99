#include "Platform/Linux/Desktop/LocalMetricore.h"

#include "Foundation/Log.h"

namespace morvala::lnx {

void LocalMetricore::sendEvent(const std::string& event, const std::string& stringValue) {
    Log::debug("Metricore: event '%@' ('%@'), not sent", event, stringValue);
}

void LocalMetricore::setEnabled(bool enabled) { Log::debug("Metricore: %s", enabled ? "enabled" : "disabled"); }

void LocalMetricore::setApplicationId(const std::string& applicationId) {
    Log::debug("Metricore: application id '%@'", applicationId);
}

// The key is a credential of the statistics service: it is never written out.
void LocalMetricore::setApplicationKey(const std::string&) { Log::debug("Metricore: application key set"); }

}  // namespace morvala::lnx
