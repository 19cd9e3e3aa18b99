#include "Platform/Linux/Bus/DBusWorkspace.h"

#include <algorithm>

#include <sdbus-c++/sdbus-c++.h>

#include "Foundation/Log.h"
#include "Platform/Linux/Files/BundleLayout.h"
#include "Platform/Linux/Bus/DBusApplication.h"
#include "Platform/Linux/Process/DetachedProcess.h"

namespace morvala::lnx {

namespace {

const char* const kDaemon = "org.freedesktop.DBus";
const char* const kDaemonPath = "/org/freedesktop/DBus";

// Unique names such as ":1.42" start with a colon and stand for connections, not programs; the
// daemon's own name is no application either.
bool isWellKnown(const std::string& name) { return !name.empty() && name[0] != ':' && name != kDaemon; }

bool startBundle(const std::string& bundlePath) {
    const std::string executable = BundleLayout::executablePath(bundlePath);
    return !executable.empty() && startDetached(executable);
}

}  // namespace

// A snapshot of one program, whose fields do not change after construction. It borrows the
// connection, so an entry that a caller keeps must not be used once the bus is gone.
class DBusWorkspace::Application final : public RunningApplication {
public:
    Application(sdbus::IConnection& connection, std::string bundleIdentifier, std::string bundlePath, std::string owner)
        : connection_(connection), bundleIdentifier_(std::move(bundleIdentifier)), bundlePath_(std::move(bundlePath)),
          owner_(std::move(owner)) {}

    std::string bundleIdentifier() const override { return bundleIdentifier_; }
    std::string bundleURL() const override { return bundlePath_; }
    const std::string& owner() const { return owner_; }

    bool activateWithOptions(unsigned options) override {
        return send([&](sdbus::IProxy& proxy) {
            // The explicit uint32_t keeps the argument's D-Bus type "u", which the receiving
            // method is registered with.
            proxy.callMethod(kActivateMethod).onInterface(kApplicationInterface).withArguments(uint32_t{options}).dontExpectReply();
        });
    }
    bool terminate() override {
        return send([](sdbus::IProxy& proxy) { proxy.callMethod(kTerminateMethod).onInterface(kApplicationInterface).dontExpectReply(); });
    }

private:
    // Makes a proxy for a single call and turns a bus error into false. Neither call waits for a
    // reply, so true means only that the message was sent.
    template <class Call>
    bool send(Call call) {
        try {
            // To the process seen running, not to whoever owns the name by now.
            auto proxy = sdbus::createProxy(connection_, owner_, kApplicationPath);
            call(*proxy);
            return true;
        } catch (const sdbus::Error& error) {
            Log::info("Unable to reach application '%@': %@", bundleIdentifier_, error.getMessage());
            return false;
        }
    }

    sdbus::IConnection& connection_;
    std::string bundleIdentifier_;
    std::string bundlePath_;
    std::string owner_;
};

DBusWorkspace::DBusWorkspace(SessionBus& bus, Dispatch& dispatch, ApplicationRegistry registry)
    : bus_(bus), registry_(std::move(registry)), daemon_(sdbus::createProxy(bus.connection(), kDaemon, kDaemonPath)),
      self_(std::make_shared<DBusWorkspace*>(this)) {
    std::weak_ptr<DBusWorkspace*> weak = self_;
    Dispatch* queue = &dispatch;
    ownerChanges_ = bus.connection().addMatch(
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged'",
        [weak, queue](sdbus::Message& message) {
            std::string name, oldOwner, newOwner;
            try {
                message >> name >> oldOwner >> newOwner;
            } catch (const sdbus::Error&) {
                return;
            }
            if (!isWellKnown(name)) return;
            const bool ended = !oldOwner.empty();
            queue->mainQueue().async([weak, name, ended] {
                if (auto self = weak.lock()) (*self)->refresh(ended ? name : std::string());
            });
        });
    running_ = readRunningApplications();
}

DBusWorkspace::~DBusWorkspace() = default;

void DBusWorkspace::refresh(const std::string& ended) {
    auto fresh = readRunningApplications();
    auto same = [](const std::shared_ptr<RunningApplication>& a, const std::shared_ptr<RunningApplication>& b) {
        return a->bundleIdentifier() == b->bundleIdentifier() &&
               static_cast<Application&>(*a).owner() == static_cast<Application&>(*b).owner();
    };
    // A program that ended before any reading saw it changes no list, yet it did run and end:
    // whoever waits for it (to start it again, say) must hear of it.
    const bool knownProgramEnded = !ended.empty() && !registry_.pathForBundleIdentifier(ended).empty();
    if (std::equal(fresh.begin(), fresh.end(), running_.begin(), running_.end(), same) && !knownProgramEnded) return;
    running_ = std::move(fresh);
    runningApplicationsChanged();
}

std::vector<std::shared_ptr<RunningApplication>> DBusWorkspace::readRunningApplications() {
    std::vector<std::shared_ptr<RunningApplication>> list;
    std::vector<std::string> names;
    try {
        daemon_->callMethod("ListNames").onInterface(kDaemon).storeResultsTo(names);
    } catch (const sdbus::Error& error) {
        Log::info("Unable to list the running applications: %@", error.getMessage());
        return list;
    }
    for (const auto& name : names) {
        if (!isWellKnown(name)) continue;
        std::string owner;
        uint32_t pid = 0;
        try {
            daemon_->callMethod("GetNameOwner").onInterface(kDaemon).withArguments(name).storeResultsTo(owner);
            daemon_->callMethod("GetConnectionUnixProcessID").onInterface(kDaemon).withArguments(name).storeResultsTo(pid);
        } catch (const sdbus::Error&) {
            continue;  // gone meanwhile
        }
        // Only a program in a bundle of that identifier counts, not any owner of such a name.
        const std::string bundle = BundleLayout::bundleOfExecutable(BundleLayout::executableOfProcess(static_cast<int>(pid)));
        // The identifier must equal the name exactly, so a program that owns both its identifier
        // and a second name is listed once, under the identifier.
        if (bundle.empty() || BundleLayout::bundleIdentifier(bundle) != name) continue;
        list.push_back(std::make_shared<Application>(bus_.connection(), name, bundle, owner));
    }
    return list;
}

std::string DBusWorkspace::absolutePathForAppBundleWithIdentifier(const std::string& bundleIdentifier) {
    return registry_.pathForBundleIdentifier(bundleIdentifier);
}

// The options are ignored. True means that the process was started, not that the program is on the
// bus yet.
bool DBusWorkspace::launchAppWithBundleIdentifier(const std::string& bundleIdentifier, unsigned) {
    const std::string path = registry_.pathForBundleIdentifier(bundleIdentifier);
    return !path.empty() && startBundle(path);
}

// Repeats the steps of startBundle so that the error can tell a missing bundle from a failed
// start; error is written only on failure.
bool DBusWorkspace::launchApplicationAtURL(const std::string& bundlePath, unsigned, std::string& error) {
    const std::string executable = BundleLayout::executablePath(bundlePath);
    if (executable.empty()) {
        error = "No application bundle at '" + bundlePath + "'";
        return false;
    }
    if (!startDetached(executable)) {
        error = "Unable to start '" + executable + "'";
        return false;
    }
    return true;
}

// The URL goes to xdg-open as one argument. True says that xdg-open was started, not that the URL
// was opened.
bool DBusWorkspace::openURL(const std::string& url) {
    const std::string opener = findInPath("xdg-open");
    return !opener.empty() && startDetached(opener, {url});
}

}  // namespace morvala::lnx
