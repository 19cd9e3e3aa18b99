/*
 * Puts the test on the session bus of its own desktop, as one more client beside the programs it
 * watches. A change in the running applications makes it ask the bus daemon again who owns the
 * agent's name, and a different answer is counted. Those notifications arrive while runUntil runs
 * the queue, so a test has to wait through it to see changes.
 */
#include "tests/Apps/ProgramsDesktop.h"

#include <cstdint>

#include <sdbus-c++/sdbus-c++.h>

#include "Platform/Linux/Bus/DBusApplication.h"

namespace morvala::test {

namespace {
constexpr const char* kAgentName = "com.vostra.mvk.agent.site";
constexpr auto kPoll = std::chrono::milliseconds(20);
}  // namespace

ProgramsDesktop::ProgramsDesktop()
    : busAddress_("DBUS_SESSION_BUS_ADDRESS", desktop_.busAddress().c_str()), bus_(),
      workspace_(bus_, dispatch_, lnx::ApplicationRegistry({})) {
    // Read before observing, so the first notification is compared with the owner at the start and
    // not with nothing.
    lastOwner_ = agentOwner();
    workspace_.addObserver(*this, Workspace::kRunningApplications, ObservingOptionNew);
}

ProgramsDesktop::~ProgramsDesktop() {
    // Observing stops first, so the programs ended next are not reported to an object being
    // destroyed.
    workspace_.removeObserver(*this, Workspace::kRunningApplications);
    desktop_.endAll();
}

std::optional<pid_t> ProgramsDesktop::agentOwner() {
    try {
        auto daemon = sdbus::createProxy(bus_.connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus");
        std::uint32_t pid = 0;
        daemon->callMethod("GetConnectionUnixProcessID").onInterface("org.freedesktop.DBus").withArguments(kAgentName).storeResultsTo(pid);
        return static_cast<pid_t>(pid);
    } catch (const sdbus::Error&) {
        return std::nullopt;  // nobody owns it
    }
}

bool ProgramsDesktop::terminateAgent() {
    try {
        auto agent = sdbus::createProxy(bus_.connection(), kAgentName, lnx::kApplicationPath);
        // No reply is awaited: true means the request was sent, not that the agent has quit.
        agent->callMethod(lnx::kTerminateMethod).onInterface(lnx::kApplicationInterface).dontExpectReply();
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

void ProgramsDesktop::observeValueForKeyPath(const std::string&, const Observable&, const Change&) {
    const auto owner = agentOwner();
    // An agent that goes and is followed by another counts twice if the gap is seen, once if not.
    if (owner != lastOwner_) ++ownerChanges_;
    lastOwner_ = owner;
}

bool ProgramsDesktop::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        // The condition is tested before the deadline, so it is tried at least once even with a
        // bound of zero.
        if (std::chrono::steady_clock::now() > deadline) return false;
        dispatch_.runDue(std::chrono::duration_cast<std::chrono::nanoseconds>(kPoll).count());
    }
    return true;
}

std::vector<pid_t> ProgramsDesktop::ourProcesses() const {
    std::vector<pid_t> all;
    for (const char* program : {AgentDesktop::kAgentExecutable, AgentDesktop::kPreferencesExecutable, AgentDesktop::kKickerExecutable}) {
        const auto some = desktop_.processesOf(program);
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

}  // namespace morvala::test
