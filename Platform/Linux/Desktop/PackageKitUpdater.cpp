/*
 * Turns one update check into the text of one dialog by putting two questions to PackageKit over
 * D-Bus. askPackageKit opens its own connection, finds the installed package that holds the
 * program's file, then looks for that package among the offered updates; failures of the bus or of
 * PackageKit become dialogs too. Each question is a Transaction, whose signal handlers run on the
 * connection's event loop thread while run blocks its caller. checkForUpdates therefore asks on
 * the background queue and shows the answer on the main queue, while check does the same work in
 * the calling thread.
 */
#include "Platform/Linux/Desktop/PackageKitUpdater.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "Foundation/Log.h"
#include "Platform/Linux/Files/BundleLayout.h"

namespace morvala::lnx {

namespace {

const char* const kPackageKit = "org.freedesktop.PackageKit";
const char* const kPackageKitPath = "/org/freedesktop/PackageKit";
const char* const kTransaction = "org.freedesktop.PackageKit.Transaction";
// PackageKit's PkFilterEnum and PkExitEnum; a filter bitfield has bit 1 << value.
constexpr std::uint64_t kFilterNone = 1u << 1;
constexpr std::uint64_t kFilterInstalled = 1u << 2;
constexpr std::uint32_t kExitSuccess = 1;
// Limits the wait for one transaction's Finished signal; a check that runs two transactions can
// wait this long twice.
constexpr auto kTransactionTime = std::chrono::seconds(60);

// "name;version;arch;data"
struct PackageId {
    std::string name;
    std::string version;
    static PackageId parse(const std::string& id) {
        // For "nano;7.2;amd64;main" the separators are at 4 and 8, which gives the name "nano" and
        // the version "7.2". With fewer than two separators the whole text becomes the name and
        // the version stays empty.
        const auto first = id.find(';');
        const auto second = first == std::string::npos ? std::string::npos : id.find(';', first + 1);
        if (second == std::string::npos) return {id, ""};
        return {id.substr(0, first), id.substr(first + 1, second - first - 1)};
    }
};

// One transaction: the packages it reports, or its error.
class Transaction {
public:
    // Work begins only when run calls a method on the new transaction object, so handlers
    // registered here miss none of its signals. The connection's event loop must be running for
    // them to be called.
    explicit Transaction(sdbus::IConnection& connection) {
        auto daemon = sdbus::createProxy(connection, kPackageKit, kPackageKitPath);
        sdbus::ObjectPath path;
        daemon->callMethod("CreateTransaction").onInterface(kPackageKit).withTimeout(std::chrono::seconds(10)).storeResultsTo(path);
        proxy_ = sdbus::createProxy(connection, kPackageKit, path);
        proxy_->uponSignal("Package").onInterface(kTransaction).call([this](std::uint32_t, const std::string& id, const std::string&) {
            std::lock_guard lock(mutex_);
            packages_.push_back(PackageId::parse(id));
        });
        proxy_->uponSignal("ErrorCode").onInterface(kTransaction).call([this](std::uint32_t, const std::string& details) {
            std::lock_guard lock(mutex_);
            error_ = details;
        });
        proxy_->uponSignal("Finished").onInterface(kTransaction).call([this](std::uint32_t exit, std::uint32_t) {
            std::lock_guard lock(mutex_);
            // An ErrorCode signal that came earlier has the better explanation, so it is kept;
            // this text only fills in when there was none.
            if (exit != kExitSuccess && !error_) error_ = "the transaction failed";
            finished_ = true;
            changed_.notify_all();
        });
        proxy_->finishRegistration();
    }

    // Runs the call and waits for the transaction to finish; throws its error.
    template <class... Arguments>
    std::vector<PackageId> run(const char* method, const Arguments&... arguments) {
        // The call is made before taking the mutex, which the handlers need to record their
        // signals. If Finished arrives before the wait starts, the predicate sees finished_ and
        // returns at once. Nothing resets the collected state, so each object serves a single run.
        proxy_->callMethod(method).onInterface(kTransaction).withArguments(arguments...);
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kTransactionTime, [this] { return finished_; })) throw std::runtime_error("PackageKit did not answer");
        if (error_) throw std::runtime_error(*error_);
        return packages_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PackageId> packages_;
    std::optional<std::string> error_;
    bool finished_ = false;
    std::unique_ptr<sdbus::IProxy> proxy_;  // last: gone first, with its signal handlers
};

AlertContent dialog(std::string message, std::string information) {
    return {std::move(message), std::move(information), {"OK"}, AlertStyle::Informational};
}

AlertContent fromTheDistribution() {
    return dialog("Updates of Morvala come from your distribution",
                  "Use your distribution's software updater to keep Morvala up to date.");
}

AlertContent askPackageKit(const std::string& busAddress, const std::string& program) {
    std::unique_ptr<sdbus::IConnection> connection;
    try {
        connection = busAddress.empty() ? sdbus::createSystemBusConnection() : sdbus::createSessionBusConnectionWithAddress(busAddress);
        // This loop delivers the signals. Without it no handler would run and the transaction
        // would end in its timeout.
        connection->enterEventLoopAsync();
    } catch (const sdbus::Error& error) {
        Log::info("No system bus for PackageKit: %@", error.getMessage());
        return fromTheDistribution();
    }
    try {
        // With no program to search for, PackageKit is not asked, and the empty list leads to the
        // same answer as a file that no package owns.
        const auto owners = program.empty() ? std::vector<PackageId>{}
                                            : Transaction(*connection).run("SearchFiles", kFilterInstalled, std::vector<std::string>{program});
        if (owners.empty()) {
            return dialog("This copy of Morvala was not installed from a package",
                          "Your distribution's software updater does not update it; install Morvala's package to get its updates.");
        }
        const PackageId& installed = owners.front();
        // The updates offered may belong to other packages, so they are matched by name. Versions
        // are not compared: being listed is what counts as an update, and the first match ends the
        // search.
        for (const auto& update : Transaction(*connection).run("GetUpdates", kFilterNone)) {
            if (update.name != installed.name) continue;
            return dialog("An update of Morvala is available", "Version " + update.version + " (you have " + installed.version +
                                                                   ") can be installed with your distribution's software updater.");
        }
        return dialog("Morvala is up to date", "Version " + installed.version + " is the newest your distribution offers.");
    } catch (const sdbus::Error& error) {
        // sdbus::Error derives from std::runtime_error, so this handler has to come before the
        // general one.
        Log::info("PackageKit is not available: %@", error.getMessage());
        return fromTheDistribution();
    } catch (const std::runtime_error& error) {
        // The errors thrown by run arrive here, a timeout or PackageKit's own details, and their
        // text is shown to the user.
        Log::info("Checking for updates failed: %s", error.what());
        return dialog("Morvala could not check for updates", error.what());
    }
}

}  // namespace

PackageKitUpdater::PackageKitUpdater(Dispatch& dispatch, Alerts& alerts, std::string busAddress)
    : dispatch_(dispatch), alerts_(alerts), busAddress_(std::move(busAddress)), alive_(std::make_shared<bool>(true)) {}


// The path is empty when the bundle names no usable executable; a check then reports a copy
// without a package.
void PackageKitUpdater::bindToBundle(const std::string& bundlePath) { program_ = BundleLayout::executablePath(bundlePath); }

AlertContent PackageKitUpdater::check() const { return askPackageKit(busAddress_, program_); }

void PackageKitUpdater::checkForUpdates() {
    // The background task holds copies: the updater may be gone before PackageKit answers.
    std::weak_ptr<bool> alive = alive_;
    // The Dispatch is used without asking whether the updater still exists, so it must outlive the
    // background task.
    Dispatch* dispatch = &dispatch_;
    Alerts* alerts = &alerts_;
    dispatch_.backgroundQueue().async([dispatch, alerts, alive, address = busAddress_, program = program_] {
        AlertContent answer = askPackageKit(address, program);
        dispatch->mainQueue().async([alerts, alive, answer] {
            // The updater's end expires the weak pointer, and a late answer is then dropped
            // without touching alerts.
            if (alive.lock()) alerts->runModal(answer);
        });
    });
}

}  // namespace morvala::lnx
