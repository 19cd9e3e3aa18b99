#pragma once

#include <string>
#include <vector>

#include "Foundation/Observation.h"

namespace morvala::test {

// An observer that writes down each call as "key=new value" ("key=nil" when removed).
struct KeyRecorder final : Observer {
    void observeValueForKeyPath(const std::string& keyPath, const Observable&, const Change& change) override {
        calls.push_back(keyPath + "=" + (change.newValue.isNil() ? "nil" : change.newValue.description()));
    }
    std::vector<std::string> calls;
};

}  // namespace morvala::test
