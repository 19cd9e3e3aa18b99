#pragma once

#include <chrono>
#include <functional>

namespace morvala::test {

// How long a test waits for the event that proves a state before it fails. It bounds a failure
// only: a passing test waits for the event, never for the time.
inline constexpr std::chrono::milliseconds kWait{10000};
inline constexpr int kWaitMs = static_cast<int>(kWait.count());

// Polls the condition until it holds; false when the wait is over first.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kWait);

}  // namespace morvala::test
