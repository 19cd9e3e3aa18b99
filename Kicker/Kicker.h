#pragma once

#include <string>

#include "Platform/Workspace.h"

namespace morvala {

// The login item: starts the agent that lies next to its own bundle, unless an agent runs
// already, and ends. It reads no store and talks to no other program.
class Kicker {
public:
    static constexpr const char* kAgentBundleName = "Morvala Bluetooth Service.app";

    Kicker() = delete;

    // One pass. `bundlePath` is the kicker's own bundle. Returns the program's exit status,
    // which is always 0: a failed launch is only logged.
    static int run(Workspace& workspace, const std::string& bundlePath);
};

}  // namespace morvala
