/*
 * Checks that DevicesController shows the stored Devices array as records, follows changes made by
 * another program, and writes additions and removals back. Two simulated programs on one machine
 * play preferences and agent, and a change by one reaches the other when runPending is called.
 * Entries that are no record are hidden from devices() but must survive each rewrite of the array
 * at their place among the others.
 */
#include "Common/DevicesController.h"

#include <gtest/gtest.h>

#include "tests/Support/SimProgram.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using test::SimMachine;
using test::SimProgram;

// Fills in the four keys that a Device writes, with a title that is not empty in the tests here.
// Reading and writing such an entry gives an equal dictionary, so the expected arrays can be built
// from it too.
Value entry(const std::string& address, const std::string& title) {
    Value d = Value::dictionary();
    d.set("address", address);
    d.set("title", title);
    d.set("type", "phone");
    d.set("hotkey", Value::dictionary());
    return d;
}

std::vector<std::string> addresses(const DevicesController& list) {
    std::vector<std::string> out;
    for (const auto& device : list.devices()) out.push_back(device->address());
    return out;
}

TEST(DevicesController, ListsTheStoredDevicesInOrderAndFollowsTheOtherProgram) {
    SimMachine machine;
    SimProgram preferences(machine), agent(machine);
    preferences.config.setValue(Value(Array{entry("A", "a"), entry("B", "b")}), "Devices");
    machine.dispatch.runPending();

    DevicesController list(agent.config);
    EXPECT_EQ(addresses(list), (std::vector<std::string>{"A", "B"}));
    // Keeps the first records alive across the reload, so the comparison below cannot be fooled by
    // a new record placed at a freed address.
    const auto before = list.devices();

    preferences.config.setValue(Value(Array{entry("B", "b"), entry("C", "c"), entry("A", "a")}), "Devices");
    machine.dispatch.runPending();
    EXPECT_EQ(addresses(list), (std::vector<std::string>{"B", "C", "A"}));
    // Index 2 now holds A, which was at index 0 before: the same device, but another object.
    EXPECT_NE(list.devices()[2], before[0]) << "a reload gives fresh records";
}

TEST(DevicesController, AnAddedDeviceIsStoredAndReachesTheOtherProgramWithoutLosingUnknownEntries) {
    SimMachine machine;
    SimProgram preferences(machine), agent(machine);
    preferences.config.setValue(Value(Array{entry("A", "a"), Value("not a record")}), "Devices");
    machine.dispatch.runPending();
    DevicesController agentList(agent.config);
    DevicesController preferencesList(preferences.config);

    auto added = Device::device();
    added->setAddress("N");
    added->setTitle("new");
    added->setType("tv");
    agentList.addObject(added);
    machine.dispatch.runPending();

    // The new device goes to the end of the stored array, behind the unknown entry. The list shows
    // only A and N, so positions in devices() and in the array differ.
    const Value expected(Array{entry("A", "a"), Value("not a record"), added->asDictionary()});
    EXPECT_EQ(agent.config.valueForKey("Devices"), expected);
    EXPECT_EQ(preferences.config.valueForKey("Devices"), expected);
    EXPECT_EQ(addresses(preferencesList), (std::vector<std::string>{"A", "N"}));
    // The program's own write must not swap its records for fresh ones, or a caller still holding
    // the added device could no longer remove it.
    EXPECT_EQ(agentList.devices().back(), added) << "the adding program keeps its record";
}

TEST(DevicesController, ARemovedDeviceIsForgottenByBothProgramsAndUnknownEntriesStay) {
    SimMachine machine;
    SimProgram preferences(machine), agent(machine);
    preferences.config.setValue(Value(Array{entry("A", "a"), Value("not a record"), entry("B", "b")}), "Devices");
    machine.dispatch.runPending();
    DevicesController agentList(agent.config);
    DevicesController preferencesList(preferences.config);

    preferencesList.removeObject(preferencesList.devices().front());
    machine.dispatch.runPending();
    const Value expected(Array{Value("not a record"), entry("B", "b")});
    EXPECT_EQ(preferences.config.valueForKey("Devices"), expected);
    EXPECT_EQ(agent.config.valueForKey("Devices"), expected);
    EXPECT_EQ(addresses(agentList), (std::vector<std::string>{"B"}));

    // A record of an earlier reading of the list is in it no more: nothing is written.
    const auto stale = agentList.devices().front();
    // B is still listed after this write, but as a new record. Matching goes by identity, so the
    // stale one finds nothing; matching by address would have emptied the list.
    preferences.config.setValue(Value(Array{entry("B", "b")}), "Devices");
    machine.dispatch.runPending();
    agentList.removeObject(stale);
    EXPECT_EQ(agent.config.valueForKey("Devices"), Value(Array{entry("B", "b")}));
}

// With nothing stored, arrangedObjects gives an empty array and not nil.
TEST(DevicesController, AMissingListIsEmpty) {
    SimMachine machine;
    SimProgram agent(machine);
    DevicesController list(agent.config);
    EXPECT_TRUE(list.devices().empty());
    EXPECT_EQ(list.arrangedObjects(), Value::array());
}

}  // namespace
}  // namespace morvala
