#pragma once

#include <string>

namespace morvala {

// The usage-statistics framework. Calls are accepted and never fail.
class Metricore {
public:
    virtual ~Metricore() = default;
    // Counts one event with a value, such as "connect" with the device type (stands for
    // sendEvent:withStringValue:).
    virtual void sendEvent(const std::string& event, const std::string& stringValue) = 0;
    // Whether events are counted, and for which application (stands for setEnabled:,
    // setApplicationId: and setApplicationKey: of the shared object).
    virtual void setEnabled(bool enabled) = 0;
    virtual void setApplicationId(const std::string& applicationId) = 0;
    virtual void setApplicationKey(const std::string& applicationKey) = 0;
};

}  // namespace morvala
