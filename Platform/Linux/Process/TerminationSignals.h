#pragma once

#include <functional>
#include <thread>

#include "Platform/Dispatch.h"

namespace morvala::lnx {

// SIGTERM and SIGINT end the program through its own quit path: each becomes a call of
// `terminate` on the main queue instead of ending the process wherever it stands. A second
// signal of the same kind ends the process at once, for a program that no longer reaches its
// main queue. Made first in a program, so that a signal during its start-up is not lost.
class TerminationSignals {
public:
    TerminationSignals(Dispatch& dispatch, std::function<void()> terminate);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    int wake_[2] = {-1, -1};
    std::thread waiter_;
};

}  // namespace morvala::lnx
