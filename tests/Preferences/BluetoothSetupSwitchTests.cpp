// The switch "Let devices connect to this keyboard by themselves": what it shows follows the set-up
// helper's answers, and what the agent found in the way comes through the store.
#include <gtest/gtest.h>

#include "Foundation/PropertyList.h"
#include "Platform/Sim/SimBluetoothSetup.h"
#include "Preferences/BluetoothSetupSwitch.h"
#include "tests/Preferences/PreferencesRig.h"

namespace morvala {
namespace {

using Verb = BluetoothSetup::Verb;
using Lines = std::vector<std::string>;

const Lines kNothingInPlace = {"Input plugin off (/etc/systemd/system/bluetooth.service.d/morvala.conf): not in place",
                               "DeviceID = false in [General] of /etc/bluetooth/main.conf: not in place"};
const Lines kBothInPlace = {"Input plugin off (/etc/systemd/system/bluetooth.service.d/morvala.conf): in place",
                            "DeviceID = false in [General] of /etc/bluetooth/main.conf: in place"};
// A half-finished set-up, which has to count as off.
const Lines kOneInPlace = {kBothInPlace[0], kNothingInPlace[1]};

// The simulated helper keeps a request in pending until finish() answers it, so a test can look at
// the switch while it is busy. The verbs list keeps the requests in the order they were made,
// answered or not.
class BluetoothSetupSwitchTest : public ::testing::Test, protected test::PreferencesRig, private Observer {
protected:
    sim::SimBluetoothSetup setup;
    // Declared after setup because it holds on to the helper and asks it for the status while
    // being constructed.
    BluetoothSetupSwitch setupSwitch{{prefs.config, setup}};
    int changes = 0;

    BluetoothSetupSwitchTest() { setupSwitch.addObserver(*this, BluetoothSetupSwitch::kState, ObservingOptionNew); }
    // The destructor body runs before the members are destroyed, so the switch still exists when
    // the observer leaves it.
    ~BluetoothSetupSwitchTest() override { setupSwitch.removeObserver(*this, BluetoothSetupSwitch::kState); }
    void observeValueForKeyPath(const std::string&, const Observable&, const Change&) override { ++changes; }

    // Answers the waiting request after checking that it is a status query, so that these lines
    // cannot be taken for the outcome of an enable or disable.
    void answerStatus(const Lines& lines, int exitStatus = 0) {
        ASSERT_FALSE(setup.pending.empty());
        ASSERT_EQ(setup.pending.front().first, Verb::Status);
        setup.finish({exitStatus, lines});
    }
};

TEST_F(BluetoothSetupSwitchTest, IsOnOnlyWhenTheHelperSaysBothChangesAreInPlace) {
    EXPECT_EQ(setup.verbs, std::vector<Verb>{Verb::Status}) << "it asks at once";
    EXPECT_TRUE(setupSwitch.busy());
    answerStatus(kOneInPlace);
    EXPECT_FALSE(setupSwitch.on());
    EXPECT_FALSE(setupSwitch.busy());
    // The new position and the end of the busy state arrive as one notification.
    EXPECT_EQ(changes, 1);

    setupSwitch.setOn(true);
    EXPECT_EQ(setup.verbs.back(), Verb::Enable);
    EXPECT_TRUE(setupSwitch.busy());
    setupSwitch.setOn(false);  // clicks while the helper runs are not taken
    EXPECT_EQ(setup.verbs.size(), 2u);
    // Of these four lines only the restart appears in the result text. The two "in place" lines do
    // not turn the switch on either; that takes an answer to a separate status query.
    setup.finish({0, {"Set DeviceID = false in [General] of /etc/bluetooth/main.conf.", "Restarted bluetooth.service.", kBothInPlace[0],
                      kBothInPlace[1]}});
    EXPECT_EQ(setupSwitch.result(), "Done. Restarted bluetooth.service.");
    EXPECT_FALSE(setupSwitch.on()) << "the helper is asked again before the switch shows on";
    answerStatus(kBothInPlace);
    EXPECT_TRUE(setupSwitch.on());

    setupSwitch.setOn(true);
    // The three are the first Status, the Enable and the Status that followed it.
    EXPECT_EQ(setup.verbs.size(), 3u) << "on already";
    setupSwitch.setOn(false);
    EXPECT_EQ(setup.verbs.back(), Verb::Disable);
}

// A refused password gets a sentence of its own, while for the other failures the helper's line is
// shown unchanged. After a failed run the switch asks for the status again, and that answer must
// not wipe out the message.
TEST_F(BluetoothSetupSwitchTest, SaysWhatTheHelperAnsweredWhenNothingChanged) {
    const struct {
        int exitStatus;
        Lines lines;
        const char* result;
    } kCases[] = {
        {BluetoothSetup::kNotAuthorized, {"Error executing command as another user: Not authorized"},
         "Nothing was changed: no administrator's password was given."},
        {BluetoothSetup::kCannotRun, {"Error executing command as another user: No authentication agent found."},
         "Error executing command as another user: No authentication agent found."},
        {1, {"/etc/bluetooth/main.conf is not a regular file owned by root; nothing was changed."},
         "/etc/bluetooth/main.conf is not a regular file owned by root; nothing was changed."},
    };
    answerStatus(kNothingInPlace);
    for (const auto& c : kCases) {
        setupSwitch.setOn(true);
        setup.finish({c.exitStatus, c.lines});
        EXPECT_EQ(setupSwitch.result(), c.result);
        // This answer also ends the busy state, without which the next pass's click would be
        // ignored.
        answerStatus(kNothingInPlace);
        EXPECT_FALSE(setupSwitch.on());
        EXPECT_FALSE(setupSwitch.busy());
    }
    // A status the helper refuses is said, and the switch stays off.
    setupSwitch.setOn(true);
    // Here the enable itself succeeds and the status query after it fails, so the refusal has to
    // replace the "Done." text.
    setup.finish({0, kBothInPlace});
    answerStatus({"There is no /etc/bluetooth/main.conf (is bluez installed?); nothing was changed."}, 1);
    EXPECT_FALSE(setupSwitch.on());
    EXPECT_EQ(setupSwitch.result(), "There is no /etc/bluetooth/main.conf (is bluez installed?); nothing was changed.");
}

TEST_F(BluetoothSetupSwitchTest, TellsWhatTheAgentFoundInTheWayAndWhatTheSwitchDoesNotChange) {
    answerStatus(kNothingInPlace);
    EXPECT_TRUE(setupSwitch.obstacles().empty()) << "no agent has said anything yet";
    // The status answer has already been counted, so only an increase from here shows that the
    // stored list was noticed.
    const int before = changes;
    // Four names go in and three sentences come out: SomethingNew is unknown to the switch and is
    // left out without an error.
    agentWrites("BluetoothSetupObstacles",
                PropertyList::decode("<plist><array><string>InputPluginHoldsPorts</string><string>DeviceIDRecordOn</string>"
                                     "<string>MissingAdminCapability</string><string>SomethingNew</string></array></plist>")
                    .value);
    EXPECT_GT(changes, before) << "the view hears of it";
    EXPECT_EQ(setupSwitch.obstacles(),
              (Lines{"bluetoothd's input plugin holds the HID ports, so devices cannot connect to this keyboard by themselves.",
                     "bluetoothd publishes a Device ID record of its own, which devices read before the keyboard's.",
                     "The agent lacks the CAP_NET_ADMIN capability, so devices do not see a keyboard's class (see the README's Bluetooth section)."}));
    // Switched on, what the switch changed is not in the way any more; the capability still is.
    setupSwitch.setOn(true);
    setup.finish({0, kBothInPlace});
    answerStatus(kBothInPlace);
    // The stored list is still the same four names. Two sentences disappear because the switch is
    // now on, so the obstacles depend on both the agent's list and the switch's position.
    EXPECT_EQ(setupSwitch.obstacles(),
              Lines{"The agent lacks the CAP_NET_ADMIN capability, so devices do not see a keyboard's class (see the README's Bluetooth section)."});
}

}  // namespace
}  // namespace morvala
