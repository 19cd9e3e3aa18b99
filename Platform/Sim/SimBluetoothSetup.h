#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "Platform/BluetoothSetup.h"

namespace morvala::sim {

// A helper that the test answers: each run waits in `pending` until the test finishes it.
class SimBluetoothSetup final : public BluetoothSetup {
public:
    void run(Verb verb, std::function<void(Result)> done) override {
        verbs.push_back(verb);
        pending.emplace_back(verb, std::move(done));
    }
    // Answers the oldest run waiting.
    void finish(Result result) {
        auto done = std::move(pending.front().second);
        pending.erase(pending.begin());
        done(std::move(result));
    }

    std::vector<Verb> verbs;
    std::vector<std::pair<Verb, std::function<void(Result)>>> pending;
};

}  // namespace morvala::sim
