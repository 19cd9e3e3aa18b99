#pragma once

#include "Platform/Metricore.h"

namespace morvala::lnx {

// Usage statistics that stay on this computer: each call is written to the debug log and
// nothing is sent anywhere.
class LocalMetricore final : public Metricore {
public:
    void sendEvent(const std::string& event, const std::string& stringValue) override;
    void setEnabled(bool enabled) override;
    void setApplicationId(const std::string& applicationId) override;
    void setApplicationKey(const std::string& applicationKey) override;
};

}  // namespace morvala::lnx
