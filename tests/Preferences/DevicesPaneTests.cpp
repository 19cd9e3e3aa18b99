/*
 * Tests the Devices pane against a simulated agent and a preferences store. A test has the agent
 * write a device list, calls load() to attach the recording view, then acts on the pane and
 * compares the store, the view and the log. The pane's edits are in the store at once, but checks
 * of the agent's own configuration come after runPending(), which delivers them. The last test
 * drives the type title transformer without a pane.
 */
#include <gtest/gtest.h>

#include "Common/Device.h"
#include "Foundation/HotKeyDictionary.h"
#include "tests/Preferences/PreferencesRig.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;
using Strings = std::vector<std::string>;

// Counts reloads and keeps the last index shown. An empty index can mean either that nothing was
// shown yet or that the selection was cleared.
class RecordingDevicesView final : public DevicesView {
public:
    void reloadDevices() override { ++reloads; }
    void showSelection(std::optional<std::size_t> index) override { shown = index; }
    int reloads = 0;
    std::optional<std::size_t> shown;
};

// A device as the agent would list it: address "AA" gets the title "Device AA". The hot key starts
// as an empty dictionary, the same form a cleared hot key has later.
Value entry(const std::string& address, const std::string& type = "phone") {
    Value e = Value::dictionary();
    e.set("address", address);
    e.set("title", "Device " + address);
    e.set("type", type);
    e.set("hotkey", Value::dictionary());
    return e;
}

class DevicesPane : public ::testing::Test, protected test::PreferencesRig {
protected:
    // The list as the agent stores it; the pane's program merges it.
    void agentStores(std::vector<Value> entries) {
        // Starting from an array makes an empty argument store an empty list instead of no value.
        // The order of the entries is the order that selection indexes refer to.
        Value list = Value::array();
        for (auto& e : entries) list.append(e);
        agentWrites("Devices", list);
    }
    // Called by the tests themselves and not from SetUp, because the stored list, the selection
    // and the bundles have to be prepared first.
    void load() { devices.loadView(view); }
    Value storedSelection() const { return storeValue("SelectedDevice"); }

    test::LogCapture log;
    RecordingDevicesView view;
};

TEST_F(DevicesPane, OffersTheTitledTypesOfTheAgentBundleInItsOrder) {
    load();
    EXPECT_EQ(devices.deviceTypes(), (Strings{"TV or media box", "Computer", "Tablet", "Phone"}));
    EXPECT_TRUE(log.contains("Loaded Agent bundle from: /Applications/Morvala Preferences.app/Contents/Library/LoginItems/"
                             "Morvala Bluetooth Service.app"));
}

TEST_F(DevicesPane, TypesWithoutATitleAreLeftOut) {
    agentBundle.setResource("DeviceTypes.plist",
                            "<plist><array><dict><key>type</key><string>A</string></dict><dict><key>type</key>"
                            "<string>B</string></dict><dict><key>type</key><string>C</string></dict></array></plist>");
    // The order comes from the type list in the agent's bundle and the titles from the program's
    // own bundle, so a type is offered only if both supply it.
    bundle.setResource("DeviceTypeTitles.plist",
                       "<plist><dict><key>A</key><string>Alpha</string><key>B</key><string></string><key>C</key>"
                       "<string>Gamma</string></dict></plist>");
    load();
    EXPECT_EQ(devices.deviceTypes(), (Strings{"Alpha", "Gamma"}));
}

TEST_F(DevicesPane, AMissingAgentBundleOrTypeListOffersNothing) {
    // Has to be set before load(), which is when the agent's bundle is looked for.
    agentBundleInstalled = false;
    load();
    EXPECT_TRUE(devices.deviceTypes().empty());
    EXPECT_TRUE(log.contains("Failed to open agent bundle from: /Applications/Morvala Preferences.app/Contents/Library/"
                             "LoginItems/Morvala Bluetooth Service.app"));

    // The fixture's pane has already loaded without a bundle, so the second case, a bundle lacking
    // its type list, needs a fresh rig and its own log.
    test::PreferencesRig rig;
    test::LogCapture lines;
    RecordingDevicesView other;
    rig.agentBundle.removeResource("DeviceTypes.plist");
    rig.devices.loadView(other);
    EXPECT_TRUE(rig.devices.deviceTypes().empty());
    EXPECT_TRUE(lines.contains("Faield to load DeviceTypes.plist from Agent bundle"));
}

TEST_F(DevicesPane, RestoresTheStoredSelectionWithoutRewritingIt) {
    agentStores({entry("AA"), entry("BB"), entry("CC")});
    prefs.config.setValue("BB", "SelectedDevice");
    int writes = 0;
    // Counts notifications for the key, which would reveal a write even if it stored the same
    // address again.
    struct Counter final : Observer {
        int& n;
        explicit Counter(int& count) : n(count) {}
        void observeValueForKeyPath(const std::string&, const Observable&, const Change&) override { ++n; }
    } counter(writes);
    prefs.config.values().addObserver(counter, "SelectedDevice", ObservingOptionNew);
    load();
    // Removed right after load(), so only the loading is watched and no observer outlives its
    // local object.
    prefs.config.values().removeObserver(counter, "SelectedDevice");

    EXPECT_TRUE(log.contains("Restoring selected device 'BB'"));
    EXPECT_EQ(devices.selectionIndex(), 1u);
    EXPECT_EQ(view.shown, 1u);
    EXPECT_EQ(writes, 0);
}

TEST_F(DevicesPane, WithNothingSelectedTheLastDeviceIsSelectedAndStored) {
    agentStores({entry("AA"), entry("BB")});
    // No stored device has this address, so it counts as no selection. The last device, index 1 of
    // two, is chosen and its address replaces "ZZ".
    prefs.config.setValue("ZZ", "SelectedDevice");
    load();
    EXPECT_TRUE(log.contains("Nothing selected"));
    EXPECT_EQ(devices.selectionIndex(), 1u);
    EXPECT_EQ(storedSelection(), Value("BB"));

    devices.setSelectionIndex(0);
    EXPECT_EQ(storedSelection(), Value("AA"));
    // A list with devices in it cannot be left without a selection: clearing it falls back to the
    // last device, and that is stored as well.
    devices.setSelectionIndex(std::nullopt);
    EXPECT_EQ(devices.selectionIndex(), 1u);
    EXPECT_EQ(storedSelection(), Value("BB"));
}

TEST_F(DevicesPane, AnEmptyListRemovesTheStoredSelection) {
    prefs.config.setValue("AA", "SelectedDevice");
    load();
    EXPECT_FALSE(devices.selectionIndex());
    // The key is removed, not set to an empty text.
    EXPECT_TRUE(storedSelection().isNil());
}

TEST_F(DevicesPane, ANewListFromTheAgentKeepsTheSelectedAddress) {
    agentStores({entry("AA"), entry("BB")});
    load();
    devices.setSelectionIndex(0);
    // Delivers the pane's own writes before the agent sends another list.
    machine.dispatch.runPending();
    agentStores({entry("CC"), entry("AA"), entry("BB")});
    // AA moves from index 0 to index 1 because CC now stands before it. The selection follows the
    // address and not the position.
    EXPECT_EQ(devices.selectionIndex(), 1u);
    EXPECT_EQ(devices.selectedDevice()->address(), "AA");
    EXPECT_GE(view.reloads, 2);

    agentStores({});
    EXPECT_FALSE(devices.selectionIndex());
    EXPECT_TRUE(storedSelection().isNil());
}

TEST_F(DevicesPane, TheTypeChoiceShowsTitlesAndStoresKeys) {
    agentStores({entry("AA", "tablet"), entry("BB", "toaster")});
    load();
    devices.setSelectionIndex(0);
    EXPECT_EQ(devices.selectedTypeTitle(), Value("Tablet"));
    devices.setSelectionIndex(1);
    // "toaster" has no title, so the choice shows nothing, while the stored type stays as it is
    // until a title is chosen.
    EXPECT_TRUE(devices.selectedTypeTitle().isNil());

    devices.setSelectedTypeTitle("Computer");
    EXPECT_EQ(storeValue("Devices").at(1)["type"], Value("computer"));
    devices.setSelectedTypeTitle("Fridge");
    // A title that matches no type stores "undefined" instead of keeping the earlier "computer".
    // The other device is not touched.
    EXPECT_EQ(storeValue("Devices").at(1)["type"], Value("undefined"));
    EXPECT_EQ(storeValue("Devices").at(0)["type"], Value("tablet"));
}

TEST_F(DevicesPane, ARecordedHotKeyIsStoredWithTheDevice) {
    agentStores({entry("AA")});
    load();
    // 0xC0000 is 0x40000 and 0x80000 together, a pair that canRecordShortcut accepts.
    devices.setSelectedHotkey(makeHotKeyDictionary({2, 0xC0000, "d"}));
    EXPECT_EQ(storeValue("Devices").at(0)["hotkey"], makeHotKeyDictionary({2, 0xC0000, "d"}));
    machine.dispatch.runPending();
    EXPECT_EQ(agent.config.valueForKey("Devices").at(0)["hotkey"]["keyCode"], Value(2));
    devices.setSelectedHotkey(Value());
    // Clearing with a nil value leaves an empty dictionary in the entry, so the hotkey key itself
    // stays.
    EXPECT_EQ(storeValue("Devices").at(0)["hotkey"], Value::dictionary());
}

TEST_F(DevicesPane, TheUnicodeEntrySwitchIsStoredWithTheDeviceOnlyWhenOn) {
    agentStores({entry("AA"), entry("BB")});
    load();
    devices.setSelectionIndex(1);
    // An entry without the key reads as off.
    EXPECT_FALSE(devices.selectedUnicodeEntry());
    devices.setSelectedUnicodeEntry(true);
    EXPECT_EQ(storeValue("Devices").at(1)["UnicodeEntry"], Value(true));
    EXPECT_TRUE(storeValue("Devices").at(0)["UnicodeEntry"].isNil());
    machine.dispatch.runPending();
    EXPECT_EQ(agent.config.valueForKey("Devices").at(1)["UnicodeEntry"], Value(true));
    devices.setSelectionIndex(0);
    EXPECT_FALSE(devices.selectedUnicodeEntry());
    devices.setSelectionIndex(1);
    EXPECT_TRUE(devices.selectedUnicodeEntry());
    devices.setSelectedUnicodeEntry(false);
    // Switching off removes the key instead of storing false, so the entry looks as it did before
    // the switch was used.
    EXPECT_TRUE(storeValue("Devices").at(1)["UnicodeEntry"].isNil());
}

TEST_F(DevicesPane, ARenamedDeviceKeepsItsNameWithoutSpacesAndTheAgentMergesIt) {
    agentStores({entry("AA"), entry("BB")});
    load();
    devices.setSelectionIndex(0);
    // Taken after loading and selecting, so that reloads caused by those steps are not credited to
    // the rename.
    const int reloads = view.reloads;
    // The spaces in front and the tab at the end are cut off; the spaces between the words stay.
    EXPECT_TRUE(devices.renameSelectedDevice("  Living room TV\t"));
    EXPECT_GT(view.reloads, reloads) << "the list shows the new name";
    EXPECT_EQ(storeValue("Devices").at(0)["title"], Value("Living room TV"));
    EXPECT_TRUE(log.contains("Renaming device 'AA' to 'Living room TV'"));
    machine.dispatch.runPending();
    EXPECT_EQ(agent.config.valueForKey("Devices").at(0)["title"], Value("Living room TV"));
    EXPECT_EQ(devices.selectedDevice()->address(), "AA") << "renaming keeps the selection";

    // Names with nothing left after trimming are refused, and the earlier title must survive each
    // attempt.
    for (const char* empty : {"", "   ", "\n\t"}) {
        EXPECT_FALSE(devices.renameSelectedDevice(empty)) << '"' << empty << '"';
        EXPECT_EQ(storeValue("Devices").at(0)["title"], Value("Living room TV"));
    }
}

TEST_F(DevicesPane, ARemovedDeviceIsForgottenAndTheLastOneSelected) {
    agentStores({entry("AA"), entry("BB"), entry("CC")});
    load();
    devices.setSelectionIndex(0);
    devices.removeSelectedDevice();
    EXPECT_TRUE(log.contains("Removing device 'Device AA' ('AA')"));
    ASSERT_EQ(storeValue("Devices").count(), 2u);
    EXPECT_EQ(storeValue("Devices").at(0)["address"], Value("BB"));
    // With AA gone, BB is at index 0 and CC at index 1, so the last device is now CC.
    EXPECT_EQ(devices.selectionIndex(), 1u);
    EXPECT_EQ(storedSelection(), Value("CC"));
    machine.dispatch.runPending();
    // The agent's merged list must equal the stored one; a merge that only added or updated
    // entries would bring AA back.
    EXPECT_EQ(agent.config.valueForKey("Devices"), storeValue("Devices"));

    // The first call removes CC and selects BB, the second removes BB. What remains is an empty
    // array, not a missing value.
    devices.removeSelectedDevice();
    devices.removeSelectedDevice();
    EXPECT_EQ(storeValue("Devices"), Value::array());
    EXPECT_FALSE(devices.selectionIndex());
    EXPECT_TRUE(storedSelection().isNil());
    devices.removeSelectedDevice();  // nothing left to remove
    EXPECT_EQ(storeValue("Devices"), Value::array());
}

TEST_F(DevicesPane, ADeviceHotKeyNeedsTwoModifiers) {
    struct Case {
        std::uint64_t flags;
        bool accepted;
    };
    // Two bits are not enough by themselves: 0x10000 does not count as a modifier, so 0x110000 is
    // refused while 0x120000 is accepted. 0x1E0000 holds four counting bits, which shows that two
    // is a minimum.
    for (const Case& c : {Case{0x40000 | 0x80000, true}, Case{0x100000, false}, Case{0, false},
                          Case{0x20000 | 0x100000, true}, Case{0x10000 | 0x100000, false},
                          Case{0x1E0000, true}}) {
        EXPECT_EQ(Devices::canRecordShortcut(makeHotKeyDictionary({40, c.flags, "k"})), c.accepted) << std::hex << c.flags;
    }
}

TEST_F(DevicesPane, ConnectAsksTheAgentForTheStoredSelection) {
    Interop agentSide{ports};
    std::vector<Value> received;
    // Takes the agent's end of the port; zero means that it worked. Without a receiver the connect
    // request would fail and only be logged.
    ASSERT_EQ(interop_setup(agentSide, [&](const Value& request) { received.push_back(request); }), 0);
    agentStores({entry("AA"), entry("BB")});
    load();
    devices.setSelectionIndex(0);
    devices.connectToSelectedDevice();
    // The queue is not run in between: the request arrives during the call.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], Value(Dictionary{{"command", Value("connect")}, {"device", Value("AA")}}));
    EXPECT_FALSE(log.contains("Failed to send CONNECT to Agent: {\n    command = connect;\n    device = AA;\n}"));
}

TEST_F(DevicesPane, ConnectWithoutAnAgentOrAnAddressIsOnlyLogged) {
    // Comparing the whole log shows that a nil address ends the call before any attempt to send,
    // which would have added further lines.
    devices.connectToDevice(Value());
    EXPECT_EQ(log.lines(), Lines{"We dunno which device to connect to"});
    log.clear();
    devices.connectToDevice("AA");
    EXPECT_EQ(log.lines(), (Lines{"Asking Agent to connect to 'AA'",
                                  "Failed to send CONNECT to Agent: {\n    device = AA;\n}"}));
}

TEST(LocalizedDeviceTypeTransformer, MapsKeysToTitlesAndBack) {
    sim::SimBundle bundle;
    DeviceTypeTitles titles(bundle);
    LocalizedDeviceTypeTransformer transformer(titles);
    // Without a titles file no title can be matched, so the answer is "undefined".
    EXPECT_EQ(transformer.reverseTransformedValue("Phone"), Value("undefined"));

    // Read again once the file is there.
    bundle.setResource("DeviceTypeTitles.plist", test::preferencesResourceBytes("DeviceTypeTitles.plist"));
    EXPECT_EQ(transformer.transformedValue("phone"), Value("Phone"));
    EXPECT_TRUE(transformer.transformedValue("fridge").isNil());
    // A value that is not a string passes through unchanged, whereas an unknown key such as
    // "fridge" becomes nil.
    EXPECT_EQ(transformer.transformedValue(3), Value(3));
    EXPECT_EQ(transformer.reverseTransformedValue("Phone"), Value("phone"));
    // "phone" is the key and not the title. The match is exact, including capitals, so it is not
    // accepted in place of "Phone".
    EXPECT_EQ(transformer.reverseTransformedValue("phone"), Value("undefined"));
    // Nil stays nil and is not turned into "undefined".
    EXPECT_EQ(transformer.reverseTransformedValue(Value()), Value());
    EXPECT_TRUE(LocalizedDeviceTypeTransformer::allowsReverseTransformation());
}

}  // namespace
}  // namespace morvala
