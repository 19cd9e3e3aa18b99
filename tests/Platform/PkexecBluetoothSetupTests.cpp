// The preferences program's way to the set-up helper: the real morvala-bluetooth-setup found
// beside the build tree's applications folder and run without blocking, its answer on the main
// queue. Only status runs here: enable and disable go through pkexec, to the real system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Platform/Linux/Process/PkexecBluetoothSetup.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/ScopedVariable.h"

namespace morvala {
namespace {

namespace fs = std::filesystem;

std::optional<BluetoothSetup::Result> answerOf(lnx::ThreadDispatch& dispatch, BluetoothSetup& setup, BluetoothSetup::Verb verb) {
    std::optional<BluetoothSetup::Result> answer;
    setup.run(verb, [&](BluetoothSetup::Result result) { answer = std::move(result); });
    EXPECT_FALSE(answer) << "the answer comes later, on the main queue";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answer && std::chrono::steady_clock::now() < deadline) dispatch.runDue(milliseconds(20));
    return answer;
}

TEST(PkexecBluetoothSetup, FindsTheBuildTreesHelperAndReadsItsStatus) {
    const std::string helper = lnx::PkexecBluetoothSetup::helperBeside(MORVALA_PREFERENCES_BUNDLE);
    EXPECT_EQ(helper, fs::canonical(MORVALA_BLUETOOTH_SETUP).string());
    EXPECT_EQ(lnx::PkexecBluetoothSetup::helperBeside("/nowhere/Applications/Morvala Preferences.app"), "");

    // A root of its own, as the helper's tests make one: a main.conf with the record off.
    test::TemporaryFolder root;
    fs::create_directories(root.path() + "/etc/bluetooth");
    fs::create_directories(root.path() + "/lib/systemd/system");
    std::ofstream(root.path() + "/etc/bluetooth/main.conf") << "[General]\nDeviceID = false\n";
    std::ofstream(root.path() + "/lib/systemd/system/bluetooth.service") << "[Service]\nExecStart=/usr/libexec/bluetooth/bluetoothd\n";
    test::ScopedVariable sysroot("MORVALA_SYSROOT", root.path().c_str());
    test::ScopedVariable noPkexec("PKEXEC_UID", nullptr);

    lnx::ThreadDispatch dispatch;
    lnx::PkexecBluetoothSetup setup(dispatch, helper);
    const auto status = answerOf(dispatch, setup, BluetoothSetup::Verb::Status);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitStatus, 0);
    EXPECT_EQ(status->lines, (std::vector<std::string>{
                                 "Input plugin off (/etc/systemd/system/bluetooth.service.d/morvala.conf): not in place",
                                 "DeviceID = false in [General] of /etc/bluetooth/main.conf: in place"}));

    // What the helper says on its error output comes back too.
    fs::remove(root.path() + "/etc/bluetooth/main.conf");
    const auto refused = answerOf(dispatch, setup, BluetoothSetup::Verb::Status);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->exitStatus, 1);
    EXPECT_EQ(refused->lines, std::vector<std::string>{"There is no /etc/bluetooth/main.conf (is bluez installed?); nothing was changed."});

    lnx::PkexecBluetoothSetup missing(dispatch, "");
    const auto none = answerOf(dispatch, missing, BluetoothSetup::Verb::Enable);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->exitStatus, BluetoothSetup::kCannotRun);
}

}  // namespace
}  // namespace morvala
