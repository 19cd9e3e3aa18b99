/*
 * Polls a condition against a steady-clock deadline, sleeping 5 ms between tries; testing first
 * means even a zero timeout checks once.
 */
#include "tests/Support/Wait.h"

#include <thread>

namespace morvala::test {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace morvala::test
