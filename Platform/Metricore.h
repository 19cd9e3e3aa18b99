#pragma once

#include <string>

namespace morvala {

// The usage-statistics framework. Calls are accepted and never fail.
class Metricore {
public:
    virtual ~Metricore() = default;
    // sendEvent:withStringValue:
    virtual void sendEvent(const std::string& event, const std::string& stringValue) = 0;
};

}  // namespace morvala
