#pragma once

#include <optional>
#include <string>

#include "Platform/Pasteboard.h"

namespace morvala::sim {

// A pasteboard that holds what the test puts on it and counts the reads.
class SimPasteboard final : public Pasteboard {
public:
    std::optional<std::string> firstText() override {
        ++reads;
        return text;
    }

    std::optional<std::string> text;
    int reads = 0;
};

}  // namespace morvala::sim
