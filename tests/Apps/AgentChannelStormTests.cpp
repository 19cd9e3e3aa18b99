// The real agent on the virtual transport under a storm of hosts that connect and leave at once:
// what it refuses costs it no sockets and keeps no other host waiting.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Linux/Virtual/VirtualAir.h"
#include "Platform/Linux/Virtual/VirtualBluetooth.h"
#include "tests/Apps/AgentDesktop.h"
#include "tests/Support/OpenSockets.h"
#include "tests/Support/Wait.h"

namespace morvala {
namespace {

using namespace std::chrono_literals;

constexpr const char* kKnownHost = "02-4d-56-00-00-20";
constexpr const char* kStormHost = "02-4d-56-00-00-21";
constexpr int kCycles = 200;

// One host on the air, driven by hand: a link, and channels that it opens and drops at once.
class StormHost {
public:
    explicit StormHost(const char* address) : address_(address) {}

    // Link up, a control channel (offered in the prompt) and an interrupt channel, all of it
    // closed again at once.
    bool comeAndGo() {
        const int link = linkUp();
        const int control = opens(bt::kPSMControl);
        const int interrupt = opens(bt::kPSMInterrupt);
        const bool ok = link >= 0 && control >= 0 && interrupt >= 0;
        for (int fd : {interrupt, control, link}) {
            if (fd >= 0) close(fd);
        }
        return ok;
    }
    // Link up and an interrupt channel alone, which the agent refuses: true once the agent
    // closed it.
    bool refused() {
        const int link = linkUp();
        const int interrupt = opens(bt::kPSMInterrupt);
        pollfd wait{interrupt, POLLRDHUP, 0};
        const bool closed = link >= 0 && interrupt >= 0 && poll(&wait, 1, test::kWaitMs) == 1;
        for (int fd : {interrupt, link}) {
            if (fd >= 0) close(fd);
        }
        return closed;
    }

private:
    int linkUp() const {
        const int link = lnx::air::connectTo(keyboard_, lnx::air::linkEndpoint());
        if (link >= 0 && lnx::air::sendMessage(link, lnx::air::helloOf({address_, "Storm Host", 0x5A020C})) &&
            lnx::air::receiveMessage(link, test::kWaitMs)) {
            return link;
        }
        if (link >= 0) close(link);
        return -1;
    }
    int opens(std::uint16_t psm) const {
        const int channel = lnx::air::connectTo(keyboard_, lnx::air::psmEndpoint(psm));
        if (channel >= 0 && lnx::air::sendMessage(channel, Value(Dictionary{{"address", Value(address_)}})) &&
            lnx::air::receiveMessage(channel, test::kWaitMs)["status"] == Value(0)) {
            return channel;
        }
        if (channel >= 0) close(channel);
        return -1;
    }

    const std::string keyboard_ = lnx::VirtualBluetooth::kAgentAddress;
    const std::string address_;
};

// A host the agent does not know connects and leaves again and again: its interrupt channel
// alone, which the agent closes (nothing is connected), and with its control channel, which
// the agent offers in the prompt.
// Afterwards the agent holds no more sockets than before, and a known host that connects right
// after the storm is answered.
TEST(AgentChannelStorm, HostsThatConnectAndLeaveAtOnceCostNoSocketsAndKeepNoOtherHostWaiting) {
    test::AgentDesktop desktop;
    desktop.writeConfigWithDevice(kKnownHost, "Office PC", "computer");
    auto agent = desktop.startAgent();
    ASSERT_TRUE(test::AgentDesktop::linesUntil(*agent, "Morvala agent launched."));
    const std::size_t before = test::socketsOf(agent->pid());

    StormHost storm(kStormHost);
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_TRUE(storm.refused()) << "cycle " << i << ": the agent left the refused interrupt channel open";
        ASSERT_TRUE(storm.comeAndGo()) << "cycle " << i;
    }

    auto host = desktop.start(MORVALA_HOST, {"--raw", "--address", kKnownHost, "--timeout", "20"});
    EXPECT_EQ(host->readLine(test::kWait), "control 00") << "the known host was not answered after the storm";
    host.reset();

    std::size_t held = 0;
    EXPECT_TRUE(test::eventually([&] { return (held = test::socketsOf(agent->pid())) <= before; }))
        << "the agent holds " << held << " sockets, " << before << " before the storm";
}

}  // namespace
}  // namespace morvala
