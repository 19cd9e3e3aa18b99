#pragma once

#include <string>

namespace morvala {

// The usage-statistics framework. Calls are accepted and never fail.
class Metricore {
public:
    virtual ~Metricore() = default;
    // sendEvent:withStringValue:
    virtual void sendEvent(const std::string& event, const std::string& stringValue) = 0;
    // setEnabled:, setApplicationId:, setApplicationKey: of the shared object.
    virtual void setEnabled(bool enabled) = 0;
    virtual void setApplicationId(const std::string& applicationId) = 0;
    virtual void setApplicationKey(const std::string& applicationKey) = 0;
};

}  // namespace morvala
