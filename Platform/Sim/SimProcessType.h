#pragma once

#include <cstdint>
#include <vector>

#include "Platform/ProcessType.h"

namespace morvala::sim {

// The process type as the logic last set it, with every request in order.
class SimProcessType final : public ProcessType {
public:
    std::int32_t transformProcessType(ProcessApplicationType type) override {
        requests.push_back(type);
        if (result == 0) current = type;
        return result;
    }

    ProcessApplicationType current = ProcessApplicationType::kForeground;
    std::vector<ProcessApplicationType> requests;
    std::int32_t result = 0;
};

}  // namespace morvala::sim
