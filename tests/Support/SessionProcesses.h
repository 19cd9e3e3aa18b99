#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace morvala::test {

// The running processes of the program in the desktop session whose bus is at `busAddress`
// (their environment names it): other tests run the same programs at the same time, each on a
// bus of its own.
std::vector<pid_t> sessionProcessesOf(const std::string& executable, const std::string& busAddress);

// Ends every process of these programs in that session, as a session's end does: SIGTERM, then
// SIGKILL for those still running after `grace`. Programs started by programs (an agent that the
// preferences program launched) are no child of the test's; without this they would outlive it
// and hold the agent's port for the next test. Returns those that had to be killed, as the start
// of their /proc stat line.
std::vector<std::string> endSessionProcesses(const std::vector<std::string>& executables, const std::string& busAddress,
                                             std::chrono::milliseconds grace = std::chrono::seconds(20));

}  // namespace morvala::test
