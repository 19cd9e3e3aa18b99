#pragma once

#include <string>

#include "Foundation/Value.h"
#include "Platform/Sim/SimBundle.h"

namespace morvala::test {

// The bytes of a file in the agent's resource folder of the source tree ("HIDService.plist").
std::string agentResourceBytes(const std::string& fileName);
// The same file decoded as a property list; fails the test when it does not decode.
Value agentResource(const std::string& fileName);
// A bundle holding the agent's real resources that these tests use.
void addAgentResources(sim::SimBundle& bundle);
// A bundle holding one real resource of the agent ("UnicharMaps.plist").
sim::SimBundle bundleWithAgentResource(const std::string& fileName);

}  // namespace morvala::test
