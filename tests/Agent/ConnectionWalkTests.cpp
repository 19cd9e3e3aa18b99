// Random walks through what hosts and the user do, in any order: however a connection was
// opened, adopted, refused or interrupted, it ends in Idle once the user and the hosts leave.
#include <gtest/gtest.h>

#include <random>

#include "tests/Agent/AgentRig.h"

namespace morvala {
namespace {

// A walk is decided by its seed: every choice is drawn from rng_, so the seed in a failure message
// picks out the walk to run again. The rig brings one host and the walk adds a second, so steps
// can mix two peers competing for one controller.
class Walk : public test::AgentRig {
public:
    explicit Walk(unsigned seed) : rng_(seed) {
        delegate.setupBluetooth();
        Log::setSink([](LogLevel, const std::string&) {});
    }
    ~Walk() { Log::setSink({}); }

    // One step by the user or by one of the two hosts; returns its name for the trace.
    std::string step() {
        sim::SimRemoteHost& h = (rng_() % 2) ? *host : *office_;
        const std::string who = &h == host.get() ? " phone" : " office";
        switch (rng_() % 15) {
            case 0: h.openIncoming(bt::kPSMControl); return "opens control" + who;
            case 1: h.openIncoming(bt::kPSMInterrupt); return "opens interrupt" + who;
            // A host may have no such channel at this point. The step then does nothing, yet its
            // name still goes into the trace.
            case 2: if (auto c = h.channel(bt::kPSMControl)) c->remoteClose(); return "closes control" + who;
            case 3: if (auto c = h.channel(bt::kPSMInterrupt)) c->remoteClose(); return "closes interrupt" + who;
            case 4: h.dropLink(); return "drops link" + who;
            case 5: h.failOpen(rng_() % 2 ? bt::kPSMControl : bt::kPSMInterrupt, 0x2BC, rng_() % 2); return "will refuse" + who;
            case 6:
                if (auto c = h.channel(bt::kPSMControl)) c->remoteSend({0x71});
                return "SET_PROTOCOL" + who;
            case 7: alert.doAccept(); return "accepts";
            case 8: alert.doIgnore(); return "ignores";
            case 9: alert.windowDidResignKey(); return "leaves the prompt";
            case 10: alert.windowDidBecomeKey(); return "returns to the prompt";
            case 11: leaveInputWindow(); return "leaves the input window";
            case 12:
                // Connects only while the controller has no device, so this step never swaps the
                // device under a connection that is already in use or being opened.
                if (auto device = delegate.findDeviceByAddress(Value(h.addressString())); device && !controller.device()) {
                    controller.setDevice(device);
                    controller.connect();
                }
                return "connects" + who;
            case 13: controller.disconnect(); return "disconnects";
            // Only a draw of 14 lands here. The wait is 0 to 2499 ms, so the next step may come
            // before or after a pending delay has run out.
            default: dispatch().advance(milliseconds(rng_() % 2500)); return "waits";
        }
    }
    // What must hold after every step, once the queue is empty.
    std::string broken() {
        // The reverse is allowed: a device with no channels yet is a connection still being
        // opened.
        if (!controller.device() && (controller.service() || controller.channelCtl() || controller.channelInt()))
            return "a channel or link without a device";
        for (const auto& channel : {controller.channelCtl(), controller.channelInt()}) {
            if (channel && !std::static_pointer_cast<sim::SimChannel>(channel)->isOpen()) return "a closed channel kept";
        }
        return "";
    }
    // Each departure gets five seconds to play out before the next. Both hosts drop their links
    // because the walk may have ended with either of them.
    void everyoneLeaves() {
        dispatch().advanceSeconds(5);
        leaveInputWindow();
        dispatch().advanceSeconds(5);
        host->dropLink();
        office_->dropLink();
        dispatch().advanceSeconds(5);
        controller.disconnect();
        dispatch().advanceSeconds(5);
    }

private:
    // The window counts as not key only while the controller is told. It is key again afterwards,
    // so later steps can connect as before.
    void leaveInputWindow() {
        window.key = false;
        controller.windowDidResignKey();
        window.key = true;
    }

    std::mt19937 rng_;
    // Member initialisers run before the constructor's body, so this host already exists when
    // setupBluetooth is called.
    std::shared_ptr<sim::SimRemoteHost> office_ = bluetooth.addHost("11-22-33-44-55-66", "Office PC");
};

TEST(ConnectionWalk, EveryWalkEndsInIdleOnceTheUserAndTheHostsLeave) {
    for (unsigned seed = 0; seed < 400; ++seed) {
        Walk walk(seed);
        std::string trace;
        for (int i = 0; i < 40; ++i) {
            trace += walk.step() + ", ";
            // The queue is emptied before the check, so broken() judges a settled state and not
            // one halfway through a callback. The step's name is already in the trace, which makes
            // the failing step the last one listed.
            walk.dispatch().runPending();
            const std::string problem = walk.broken();
            ASSERT_EQ(problem, "") << "seed " << seed << ": " << trace;
        }
        walk.everyoneLeaves();
        EXPECT_TRUE(walk.controller.device() == nullptr) << "still connected: seed " << seed << ": " << trace;
        EXPECT_FALSE(walk.controller.busy()) << "seed " << seed << ": " << trace;
    }
}

}  // namespace
}  // namespace morvala
