/*
 * Loads the agent's real resource files from the source tree, so tests run on the shipped data and
 * not on copies. Both bundle helpers and the decoder read through agentResourceBytes, which
 * reports a missing file.
 */
#include "tests/Support/AgentResources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Foundation/PropertyList.h"

namespace morvala::test {

std::string agentResourceBytes(const std::string& fileName) {
    std::ifstream in(std::string(MORVALA_SOURCE_DIR) + "/Resources/Agent/" + fileName, std::ios::binary);
    // This marks the test as failed but does not stop it; the caller goes on with an empty string.
    EXPECT_TRUE(in) << fileName << " is missing";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Value agentResource(const std::string& fileName) {
    Decoded decoded = PropertyList::decode(agentResourceBytes(fileName));
    // The file name and the decoder's error go into the failure message, since the value returned
    // below tells neither.
    EXPECT_TRUE(decoded.ok()) << fileName << ": " << decoded.error;
    return decoded.value;
}

void addAgentResources(sim::SimBundle& bundle) {
    for (const char* name : {"HIDService.plist", "PnPInformationService.plist", "DeviceTypes.plist"}) {
        bundle.setResource(name, agentResourceBytes(name));
    }
}

sim::SimBundle bundleWithAgentResource(const std::string& fileName) {
    sim::SimBundle bundle;
    bundle.setResource(fileName, agentResourceBytes(fileName));
    return bundle;
}

}  // namespace morvala::test
