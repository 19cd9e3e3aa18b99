/*
 * Tests the updater against a fake PackageKit on a private session bus, from finding the package
 * that owns the bundle's program to the words the user reads. The fixture writes a small bundle
 * and binds the updater to it; each test then fills in the fake's owners, updates or failure
 * before it asks. Every query gets a transaction object of its own and its results as signals.
 * checkForUpdates answers with an alert once the main queue runs, while check returns the message
 * to its caller.
 */
#include "Platform/Linux/Desktop/PackageKitUpdater.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Sim/SimAlerts.h"
#include "tests/Support/ChildProcess.h"

namespace morvala {
namespace {

namespace fs = std::filesystem;

// PackageKit as a distribution runs it, on a bus of the test's own: it knows which installed
// package holds which file and which updates it offers. Each transaction reports its packages
// and finishes, or reports an error.
class FakePackageKit {
public:
    explicit FakePackageKit(const std::string& address)
        : connection_(sdbus::createSessionBusConnectionWithAddress(address)),
          daemon_(sdbus::createObject(*connection_, "/org/freedesktop/PackageKit")) {
        daemon_->registerMethod("CreateTransaction").onInterface("org.freedesktop.PackageKit").implementedAs([this] {
            return newTransaction();
        });
        daemon_->finishRegistration();
        // The name is requested only after the object is complete, so a client that sees the name
        // finds CreateTransaction already registered.
        connection_->requestName("org.freedesktop.PackageKit");
        connection_->enterEventLoopAsync();
    }
    // Stops the loop thread first, so that no handler runs while the members it uses are being
    // destroyed.
    ~FakePackageKit() { connection_->leaveEventLoop(); }

    std::map<std::string, std::string> owners;  // file -> package id
    std::vector<std::string> updates;           // package ids
    std::optional<std::string> failure;
    std::vector<std::pair<std::string, std::uint64_t>> calls;  // method, filter

private:
    sdbus::ObjectPath newTransaction() {
        // Finished transactions stay in the vector, so its size only grows and the paths are
        // unique: /1 for the first, /2 for the second.
        const sdbus::ObjectPath path("/" + std::to_string(transactions_.size() + 1));
        auto object = sdbus::createObject(*connection_, path);
        // The handlers need the object to emit on, but the unique_ptr is moved into transactions_
        // below; the raw pointer stays valid because the move leaves the object where it is.
        sdbus::IObject* raw = object.get();
        object->registerMethod("SearchFiles")
            .onInterface(kTransaction)
            .implementedAs([this, raw](std::uint64_t filter, const std::vector<std::string>& files) {
                calls.emplace_back("SearchFiles", filter);
                std::vector<std::string> found;
                for (const auto& file : files) {
                    if (owners.count(file)) found.push_back(owners[file]);
                }
                finish(*raw, found);
            });
        object->registerMethod("GetUpdates").onInterface(kTransaction).implementedAs([this, raw](std::uint64_t filter) {
            calls.emplace_back("GetUpdates", filter);
            finish(*raw, updates);
        });
        object->registerSignal("Package").onInterface(kTransaction).withParameters<std::uint32_t, std::string, std::string>();
        object->registerSignal("ErrorCode").onInterface(kTransaction).withParameters<std::uint32_t, std::string>();
        object->registerSignal("Finished").onInterface(kTransaction).withParameters<std::uint32_t, std::uint32_t>();
        object->finishRegistration();
        transactions_.push_back(std::move(object));
        return path;
    }
    void finish(sdbus::IObject& transaction, const std::vector<std::string>& packages) {
        // A failure replaces the whole result: no package is reported, and Finished still follows
        // the error, with 2 instead of 1 as its first argument.
        if (failure) {
            transaction.emitSignal("ErrorCode").onInterface(kTransaction).withArguments(std::uint32_t{1}, *failure);
            transaction.emitSignal("Finished").onInterface(kTransaction).withArguments(std::uint32_t{2}, std::uint32_t{0});
            return;
        }
        for (const auto& id : packages) {
            transaction.emitSignal("Package").onInterface(kTransaction).withArguments(std::uint32_t{1}, id, std::string("summary"));
        }
        transaction.emitSignal("Finished").onInterface(kTransaction).withArguments(std::uint32_t{1}, std::uint32_t{0});
    }

    static constexpr const char* kTransaction = "org.freedesktop.PackageKit.Transaction";
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> daemon_;
    std::vector<std::unique_ptr<sdbus::IObject>> transactions_;
};

// An installed bundle whose program the package owns.
class UpdateCheck : public testing::Test {
protected:
    UpdateCheck() {
        fs::create_directories(bundle / "Contents/MacOS");
        std::ofstream(bundle / "Contents/Info.plist")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
               "<string>Morvala Preferences</string></dict></plist>";
        updater.bindToBundle(bundle.string());
    }
    const std::string program() const { return (bundle / "Contents/MacOS/Morvala Preferences").string(); }

    test::TestSessionBus bus{true};
    test::TemporaryFolder folder;
    const fs::path bundle = fs::path(folder.path()) / "Morvala Preferences.app";
    lnx::ThreadDispatch dispatch;
    sim::SimAlerts alerts;
    lnx::PackageKitUpdater updater{dispatch, alerts, bus.address()};
};

TEST_F(UpdateCheck, AnOfferedUpdateOfTheInstalledPackageIsShownWithoutBlockingTheCaller) {
    FakePackageKit packageKit(bus.address());
    packageKit.owners[program()] = "morvala;0.1.0-1;amd64;installed:debian";
    // Another package's update comes first, so simply taking the first entry would offer 2.0-1
    // instead of 0.2.0-1.
    packageKit.updates = {"libfoo1;2.0-1;amd64;debian", "morvala;0.2.0-1;amd64;debian"};

    updater.checkForUpdates();
    EXPECT_TRUE(alerts.shown.empty()) << "the answer comes later, on the main queue";
    // The ten seconds keep a lost answer from hanging the test: the loop ends and the size
    // assertion fails before shown[0] is touched.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (alerts.shown.empty() && std::chrono::steady_clock::now() < deadline) dispatch.runDue(milliseconds(20));

    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "An update of Morvala is available");
    EXPECT_EQ(alerts.shown[0].informativeText, "Version 0.2.0-1 (you have 0.1.0-1) can be installed with your distribution's software updater.");
    EXPECT_EQ(alerts.shown[0].buttons, std::vector<std::string>{"OK"});
    // Installed packages only for the owner, every update for the offer (PackageKit's filter bits).
    EXPECT_EQ(packageKit.calls, (std::vector<std::pair<std::string, std::uint64_t>>{{"SearchFiles", 1u << 2}, {"GetUpdates", 1u << 1}}));
}

// One updater goes through all the states in turn, so each check must ask anew instead of keeping
// the last answer. The inner block destroys the fake, which takes its name off the bus for the
// last two checks.
TEST_F(UpdateCheck, AnswersForEveryOtherState) {
    {
        FakePackageKit packageKit(bus.address());
        packageKit.owners[program()] = "morvala;0.2.0-1;amd64;installed:debian";
        // The name only begins like the installed one: a prefix match would offer 9.0, while
        // comparing the whole part before the first semicolon finds no update.
        packageKit.updates = {"morvalax;9.0;amd64;debian"};
        EXPECT_EQ(updater.check().messageText, "Morvala is up to date");
        EXPECT_EQ(updater.check().informativeText, "Version 0.2.0-1 is the newest your distribution offers.");

        packageKit.owners.clear();
        EXPECT_EQ(updater.check().messageText, "This copy of Morvala was not installed from a package");

        // owners is still empty here, yet the error wins over the answer for an unpackaged copy,
        // because the fake sends it in place of the empty search result.
        packageKit.failure = "Cannot refresh the cache: no network";
        EXPECT_EQ(updater.check().messageText, "Morvala could not check for updates");
        EXPECT_EQ(updater.check().informativeText, "Cannot refresh the cache: no network");
    }
    // No PackageKit on the bus.
    EXPECT_EQ(updater.check().messageText, "Updates of Morvala come from your distribution");
    EXPECT_EQ(updater.check().informativeText, "Use your distribution's software updater to keep Morvala up to date.");
}

}  // namespace
}  // namespace morvala
