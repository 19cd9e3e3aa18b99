/*
 * Drives the agent's status menu, device hot keys and Bluetooth check against simulated services.
 * The fixture stores three devices, launches the agent and drains the start-up work and log, so a
 * test starts from a quiet, unconnected agent. Tests then act through the menu, the hot key center
 * or the delegate, and read the outcome from the menu items, the controller, the alerts and the
 * log. Queued work and timers move on when a test runs the dispatch queue or advances its clock.
 * The parameterized fixture at the end repeats one scenario with Bluetooth unavailable in
 * different ways.
 */
#include <gtest/gtest.h>

#include "tests/Agent/AgentShellRig.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;

const Lines kFixedItems = {"---", "Add Device...", "Preferences...", "---", "Check for Updates...", "Help", "---", "Quit Morvala"};

// The head is taken by value, so the shared tail is appended to a copy and a caller can pass a
// braced list.
Lines withFixedItems(Lines head) {
    head.insert(head.end(), kFixedItems.begin(), kFixedItems.end());
    return head;
}

class StatusMenu : public ::testing::Test, protected test::AgentShellRig {
protected:
    // The devices are stored before the launch so that the agent starts with them. TV has no
    // combination and so gets no hot key. The last two calls finish the queued start-up work and
    // throw away its log lines; otherwise they would turn up in a test's own takeLog().
    StatusMenu() {
        storeDevices({deviceEntry("AA", "Phone", combo(1)), deviceEntry("BB", "Tablet", combo(2)), deviceEntry("CC", "TV")});
        phoneHost = bluetooth.addHost("AA", "phone");
        tabletHost = bluetooth.addHost("BB", "tablet");
        launch();
        dispatch().runPending();
        takeLog();
    }
    // The menu is opened first so that it is filled before an entry is chosen by title. The
    // simulated second lets the connection complete.
    void connectPhone() {
        menu.open();
        menu.choose("Phone");
        dispatch().advanceSeconds(1.0);
        dispatch().runPending();
    }

    std::shared_ptr<sim::SimRemoteHost> phoneHost, tabletHost;
};

TEST_F(StatusMenu, NotConnectedListsTheDevicesAfterTheHeaderInListOrder) {
    EXPECT_EQ(menu.open(), withFixedItems({"Morvala", "Phone", "Tablet", "TV"}));
    const auto listed = devicesController.devices();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // Item 0 is the header, so device i sits at item 1 + i. The item must carry the very
        // object of the controller's list, not an equal copy.
        EXPECT_EQ(menu.item(1 + i).representedObject().object<Device>(), listed[i]);
        EXPECT_EQ(menu.item(1 + i).indentationLevel(), 1);
        EXPECT_EQ(menu.item(1 + i).keyEquivalent(), "");
        EXPECT_EQ(menu.item(1 + i).hotKey(), listed[i]->hotkey()) << "shown beside the title";
    }
    for (std::size_t i = 0; i < menu.numberOfItems(); ++i)
        EXPECT_EQ(menu.item(i).keyEquivalent(), "") << "a tray menu's commands have no key equivalents: " << menu.item(i).title();
    EXPECT_EQ(menu.open(), withFixedItems({"Morvala", "Phone", "Tablet", "TV"})) << "no duplicates on reopening";
}

TEST_F(StatusMenu, ConnectedShowsTheDeviceInTheHeaderAndOnlyDisconnect) {
    connectPhone();
    EXPECT_EQ(menu.open(), withFixedItems({"Phone", "Disconnect"}));
    EXPECT_EQ(menu.item(1).representedObject().object<Device>(), controller.device());
    EXPECT_EQ(menu.item(1).indentationLevel(), 1);
    EXPECT_EQ(menu.open(), withFixedItems({"Phone", "Disconnect"}));

    menu.choose("Disconnect");
    dispatch().runPending();
    EXPECT_EQ(controller.device(), nullptr);
    EXPECT_EQ(menu.open(), withFixedItems({"Morvala", "Phone", "Tablet", "TV"})) << "the remembered header comes back";
}

TEST_F(StatusMenu, TheListFollowsTheOtherProgram) {
    storeDevices({deviceEntry("CC", "TV")});
    // No dispatch run is needed between the store and this check: opening the menu already shows
    // the new list.
    EXPECT_EQ(menu.open(), withFixedItems({"Morvala", "TV"}));
}

TEST_F(StatusMenu, ChoosingADeviceConnectsIt) {
    connectPhone();
    ASSERT_NE(controller.device(), nullptr);
    EXPECT_EQ(controller.device()->address(), "AA");
    EXPECT_EQ(controller.channelInt(), phoneHost->channel(bt::kPSMInterrupt));
    EXPECT_FALSE(controller.busy());
}

TEST_F(StatusMenu, AnotherDevicesHotKeyDisconnectsTheConnectedOneOnly) {
    connectPhone();
    // Drops the lines of the connection, so that front() below is the first line the key press
    // causes.
    takeLog();
    ASSERT_TRUE(hotKeys.press("BB"));
    EXPECT_EQ(takeLog().front(), "Shutting down connection");
    dispatch().runPending();
    dispatch().advanceSeconds(2.0);
    EXPECT_EQ(controller.device(), nullptr);
    // The two seconds above give a delayed connection time to show itself. Pressing BB while AA is
    // connected ends AA's connection and does not go on to the tablet.
    EXPECT_TRUE(tabletHost->openAttempts().empty());
}

TEST_F(StatusMenu, ADeviceHotKeyConnectsItsDevice) {
    ASSERT_TRUE(hotKeys.press("BB"));
    // Nothing is dispatched after the press, so the device is set during the press itself.
    ASSERT_NE(controller.device(), nullptr);
    EXPECT_EQ(controller.device()->title(), "Tablet");
}

TEST_F(StatusMenu, AHotKeyOfADeviceNoLongerListedDoesNothing) {
    const auto stale = delegate.registeredHotkeys().at(0);  // AA's, pressed as the list changes
    storeDevices({deviceEntry("CC", "TV")});
    // Goes straight to the delegate, because the stale hot key stands for a press that was already
    // under way when AA left the list.
    delegate.connectOrDisconnect(stale.get());
    EXPECT_EQ(controller.device(), nullptr);
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(StatusMenu, HotKeysMirrorTheListAndDevicesWithoutACombinationGetNone) {
    EXPECT_EQ(hotKeys.registeredIdentifiers(), (Lines{"AA", "BB"}));
    hotKeys.clearCalls();
    storeDevices({deviceEntry("CC", "TV", combo(3)), deviceEntry("BB", "Tablet", combo(2))});
    dispatch().runPending();
    // The whole set is torn down and rebuilt between pause and resume, even though BB keeps its
    // combination. New keys follow the new list order, CC before BB.
    EXPECT_EQ(hotKeys.calls(), (Lines{"pause", "unregister AA", "unregister BB", "make CC", "register CC", "make BB", "register BB",
                                      "resume"}));
    EXPECT_EQ(takeLog(), (Lines{"Unregister hotkey of device 'AA'", "Unregister hotkey of device 'BB'",
                                "Register hotkey of device 'CC'", "Register hotkey of device 'BB'"}));
    EXPECT_EQ(hotKeys.registeredIdentifiers(), (Lines{"CC", "BB"}));
}

TEST_F(StatusMenu, ARefusedHotKeyIsSkippedAndTheCenterResumes) {
    // AA comes first in the list, so BB's registration shows that the loop goes on after the
    // exception, and the unpaused center shows that resume is still reached.
    hotKeys.refuse("register", "AA", sim::SimHotKeys::Thrown::Foreign);
    EXPECT_NO_THROW(delegate.updateHotkeys());
    EXPECT_EQ(hotKeys.registeredIdentifiers(), Lines{"BB"});
    EXPECT_FALSE(hotKeys.paused());
    ASSERT_EQ(delegate.registeredHotkeys().size(), 1u);
    EXPECT_EQ(delegate.registeredHotkeys()[0]->identifier(), "BB");
}

TEST_F(StatusMenu, AddressLookupIgnoresLetterCase) {
    storeDevices({deviceEntry("00-1B-DC-0A-0B-0C", "Phone")});
    const auto found = delegate.findDeviceByAddress(Value("00-1b-dc-0a-0b-0c"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->address(), "00-1B-DC-0A-0B-0C");
    EXPECT_EQ(delegate.findDeviceByAddress(Value("00-1b-dc-0a-0b-0d")), nullptr);
    // A value that is not a string finds nothing and does not throw.
    EXPECT_EQ(delegate.findDeviceByAddress(Value(7)), nullptr);
}

struct PowerCase {
    const char* name;
    bool controller;
    // Not used when controller is false, since there is then no controller to set it on.
    int power;
};

class BluetoothOff : public StatusMenu, public ::testing::WithParamInterface<PowerCase> {
protected:
    // Runs after the StatusMenu constructor, so the agent launches with Bluetooth available and
    // loses it afterwards.
    void SetUp() override {
        if (!GetParam().controller) bluetooth.removeController();
        else bluetooth.controller()->setPowerState(GetParam().power);
    }
};

TEST_P(BluetoothOff, ConnectingShowsTheAlertAndLeavesTheControllerIdle) {
    // The lookup key and the text differ in case, so the "OK" expected below proves that the
    // button title comes from the bundle.
    bundle.setLocalizedString("Ok", "OK");
    menu.open();
    menu.choose("Phone");
    delegate.processRequest([] {
        Value request = Value::dictionary();
        request.set("command", "disconnect");
        return request;
    }());

    // One alert comes from choosing Phone, the other from the disconnect request.
    ASSERT_EQ(alerts.shown.size(), 2u) << "a disconnect with nothing connected checks too";
    for (const AlertContent& shown : alerts.shown) {
        EXPECT_EQ(shown.messageText, "Bluetooth is off");
        EXPECT_EQ(shown.informativeText, "Please enable Bluetooth in System Preferences before connecting to device");
        EXPECT_EQ(shown.buttons, Lines{"OK"});
        EXPECT_EQ(shown.style, AlertStyle::Critical);
    }
    EXPECT_EQ(controller.device(), nullptr);
    dispatch().advanceSeconds(2.0);
    EXPECT_TRUE(phoneHost->openAttempts().empty());
}

INSTANTIATE_TEST_SUITE_P(States, BluetoothOff,
                         ::testing::Values(PowerCase{"PoweredOff", true, 0}, PowerCase{"UnknownPowerState", true, 2},
                                           PowerCase{"NoController", false, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace morvala
