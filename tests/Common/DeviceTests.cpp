/*
 * Checks how a stored device dictionary becomes a Device record and is written back, first for
 * single records and then for whole lists through DevicesTransformer. Defaults enter at different
 * steps: a missing type is filled in on reading, a missing title or hotkey only on writing. The
 * list tests send arrays through transformedValue and reverseTransformedValue and look at order,
 * identity and entries that give no record. The last list test joins the pieces: one simulated
 * program stores an edited list, the machine's dispatch queue delivers it, and another program
 * reads it.
 */
#include "Common/Device.h"

#include <gtest/gtest.h>

#include "Common/DevicesTransformer.h"
#include "Foundation/HotKeyDictionary.h"
#include "tests/Support/KeyRecorder.h"
#include "tests/Support/SimProgram.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

Value dict(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value d = Value::dictionary();
    for (const auto& [k, v] : entries) d.set(k, v);
    return d;
}

Value hotkeyOf(std::uint16_t keyCode, std::uint64_t modifiers) { return makeHotKeyDictionary({keyCode, modifiers, ""}); }

// The name ends up in the GoogleTest case name, so it must be unique in the suite and hold only
// letters, digits or underscores.
struct RoundTrip {
    const char* name;
    Value stored;
    Value written;
};

class DeviceRoundTrip : public testing::TestWithParam<RoundTrip> {};

// The result of withDictionary is dereferenced unchecked, so a new case needs a stored value that
// gives a record, which means a text address.
TEST_P(DeviceRoundTrip, ReadAndWrittenBack) {
    EXPECT_EQ(Device::withDictionary(GetParam().stored)->asDictionary(), GetParam().written);
}

// What is written can differ from what was stored. With only address a1-b2 stored, the type
// becomes Unidentified, the hotkey an empty dictionary and the title a1-b2. Title 3, type true and
// hotkey "x" are of the wrong kind and end up just like absent ones. A UnicodeEntry holding the
// text "1" counts as off, so the key is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceRoundTrip,
    testing::Values(
        RoundTrip{"Complete",
                  dict({{"address", "a1-b2"}, {"title", "Phone"}, {"type", "iphone"}, {"hotkey", hotkeyOf(18, 1572864)}}),
                  dict({{"address", "a1-b2"}, {"title", "Phone"}, {"type", "iphone"}, {"hotkey", hotkeyOf(18, 1572864)}})},
        RoundTrip{"AddressOnly", dict({{"address", "a1-b2"}}),
                  dict({{"address", "a1-b2"}, {"type", "Unidentified"}, {"hotkey", Value::dictionary()}, {"title", "a1-b2"}})},
        RoundTrip{"EmptyTitleBecomesTheAddress", dict({{"address", "a1-b2"}, {"title", ""}, {"type", "tv"}}),
                  dict({{"address", "a1-b2"}, {"type", "tv"}, {"hotkey", Value::dictionary()}, {"title", "a1-b2"}})},
        RoundTrip{"FifthKeyIsDropped",
                  dict({{"address", "a1-b2"}, {"title", "T"}, {"type", "tv"}, {"hotkey", Value::dictionary()}, {"color", "red"}}),
                  dict({{"address", "a1-b2"}, {"type", "tv"}, {"hotkey", Value::dictionary()}, {"title", "T"}})},
        RoundTrip{"ValuesOfTheWrongKindReadAsMissing", dict({{"address", "a1-b2"}, {"title", 3}, {"type", true}, {"hotkey", "x"}}),
                  dict({{"address", "a1-b2"}, {"type", "Unidentified"}, {"hotkey", Value::dictionary()}, {"title", "a1-b2"}})},
        // The Unicode-entry switch is stored only when on, so older records read and write as before.
        RoundTrip{"UnicodeEntryOn", dict({{"address", "a1-b2"}, {"title", "T"}, {"type", "tv"}, {"UnicodeEntry", true}}),
                  dict({{"address", "a1-b2"}, {"type", "tv"}, {"hotkey", Value::dictionary()}, {"title", "T"},
                        {"UnicodeEntry", true}})},
        RoundTrip{"UnicodeEntryOffOrNoNumber", dict({{"address", "a1-b2"}, {"title", "T"}, {"type", "tv"}, {"UnicodeEntry", "1"}}),
                  dict({{"address", "a1-b2"}, {"type", "tv"}, {"hotkey", Value::dictionary()}, {"title", "T"}})}),
    [](const auto& param) { return std::string(param.param.name); });

// The record itself keeps an empty title and a nil hotkey. The address as title and the empty
// hotkey dictionary seen in the round trips therefore come from asDictionary, not from reading.
TEST(Device, AnAddressOnlyEntryReadsWithoutTitleOrHotkey) {
    auto record = Device::withDictionary(dict({{"address", "A"}}));
    EXPECT_EQ(record->address(), "A");
    EXPECT_EQ(record->title(), "");
    EXPECT_EQ(record->type(), "Unidentified");
    EXPECT_TRUE(record->hotkey().isNil());
}

TEST(Device, HotkeyIsCopiedFromTheStoredEntryButSharedWithASetter) {
    Value stored = dict({{"address", "A"}, {"hotkey", hotkeyOf(1, 2)}});
    auto record = Device::withDictionary(stored);
    // hotkey() hands out the record's own dictionary, so this changes the record. The stored entry
    // must still say 1 afterwards, or editing a record would silently alter the settings it was
    // read from.
    record->hotkey().set("keyCode", 99);
    EXPECT_EQ(stored["hotkey"]["keyCode"], Value(1));

    Value mine = Value::dictionary();
    record->setHotkey(mine);
    // Set after setHotkey on purpose: the 5 shows up in the record only because both hold the same
    // dictionary.
    mine.set("modifierFlags", 5);
    EXPECT_EQ(record->hotkey()["modifierFlags"], Value(5));
    EXPECT_EQ(record->asDictionary()["hotkey"], dict({{"modifierFlags", 5}}));
}

// A blank record starts with an empty hotkey dictionary, not the nil that reading an address-only
// entry gives, so callers can set keys in it at once. The type "undefined" is written as it
// stands; only a missing or wrongly typed one turns into Unidentified.
TEST(Device, ABlankRecordFilledInIsWrittenWithAnEmptyHotkey) {
    auto record = Device::device();
    ASSERT_TRUE(record->hotkey().isDictionary());
    EXPECT_EQ(record->hotkey().count(), 0u);
    record->setAddress("c0-ff");
    record->setTitle("Box");
    record->setType("undefined");
    EXPECT_EQ(record->asDictionary(),
              dict({{"address", "c0-ff"}, {"type", "undefined"}, {"hotkey", Value::dictionary()}, {"title", "Box"}}));
}

TEST(Device, EveryReadGivesAFreshRecord) {
    const Value stored = dict({{"address", "A"}});
    EXPECT_NE(Device::withDictionary(stored), Device::withDictionary(stored));
    // Wrapped in a Value, records still compare by identity: two readings of the same entry are
    // unequal although their contents match.
    EXPECT_NE(Value(std::shared_ptr<ValueObject>(Device::withDictionary(stored))),
              Value(std::shared_ptr<ValueObject>(Device::withDictionary(stored))));
}

// ---- the transformer

Value devicesArray(std::initializer_list<Value> entries) {
    Value a = Value::array();
    for (const auto& e : entries) a.append(e);
    return a;
}

TEST(DevicesTransformer, NothingOrAnEmptyListGivesAnEmptyArrayBothWays) {
    DevicesTransformer t;
    EXPECT_TRUE(DevicesTransformer::allowsReverseTransformation());
    for (const Value& input : {Value(), Value::array()}) {
        EXPECT_EQ(t.transformedValue(input), Value::array());
        EXPECT_EQ(t.reverseTransformedValue(input), Value::array());
    }
}

// The addresses 3, 1, 2 are neither sorted nor the reverse of a sorted list, so a transformer that
// sorted or reversed would be caught.
TEST(DevicesTransformer, KeepsTheOrderBothWays) {
    DevicesTransformer t;
    const Value stored = devicesArray({dict({{"address", "3"}}), dict({{"address", "1"}}), dict({{"address", "2"}})});
    const Value records = t.transformedValue(stored);
    ASSERT_EQ(records.count(), 3u);
    EXPECT_EQ(records.at(0).object<Device>()->address(), "3");
    EXPECT_EQ(records.at(1).object<Device>()->address(), "1");
    EXPECT_EQ(records.at(2).object<Device>()->address(), "2");

    const Value back = t.reverseTransformedValue(records);
    ASSERT_EQ(back.count(), 3u);
    EXPECT_EQ(back.at(0)["address"], Value("3"));
    EXPECT_EQ(back.at(1)["address"], Value("1"));
    EXPECT_EQ(back.at(2)["address"], Value("2"));
    // The way back builds a new array and does not hand out the stored one.
    EXPECT_FALSE(back.isSameContainer(stored));
}

TEST(DevicesTransformer, EntriesThatAreNoRecordStayWhereTheyAreUnchanged) {
    DevicesTransformer t;
    const Value noAddress = dict({{"title", "lost"}, {"extra", 1}});
    // An address of the wrong kind counts as none: the number 12 gives no record, just like the
    // entry without an address.
    const Value numericAddress = dict({{"address", 12}});
    const Value stored = devicesArray({"a string", noAddress, dict({{"address", "A"}}), numericAddress});

    const Value records = t.transformedValue(stored);
    ASSERT_EQ(records.count(), 4u);
    EXPECT_EQ(records.at(0), Value("a string"));
    // Entries that give no record are passed on as the same container, not as a copy, which keeps
    // keys such as extra that a Device would drop.
    EXPECT_TRUE(records.at(1).isSameContainer(noAddress));
    EXPECT_TRUE(records.at(2).object<Device>());
    EXPECT_TRUE(records.at(3).isSameContainer(numericAddress));

    const Value back = t.reverseTransformedValue(records);
    EXPECT_EQ(back, devicesArray({"a string", noAddress,
                                  dict({{"address", "A"}, {"type", "Unidentified"}, {"hotkey", Value::dictionary()}, {"title", "A"}}),
                                  numericAddress}));
}

TEST(DevicesTransformer, AListEditedInOneProgramReachesTheOtherAsFreshRecords) {
    test::SimMachine machine;
    test::SimProgram agent(machine), preferences(machine);
    DevicesTransformer t;
    test::KeyRecorder devicesObserver;
    agent.config.addObserver(devicesObserver, "Devices", ObservingOptionNew);

    // Nothing is stored yet, but the transformer still gives an array, so the append below has
    // something to add to.
    Value list = t.transformedValue(preferences.config.valueForKey("Devices"));
    auto record = Device::device();
    record->setAddress("00-11-22-33-44-55");
    record->setTitle("Tablet");
    record->setType("ipad");
    record->hotkey().set("modifierFlags", 1179648);
    list.append(Value(std::shared_ptr<ValueObject>(record)));
    // The records are turned back into plain dictionaries before they are stored. The agent sees
    // the change only once runPending has delivered it.
    preferences.config.setValue(t.reverseTransformedValue(list), "Devices");
    machine.dispatch.runPending();

    ASSERT_EQ(devicesObserver.calls.size(), 1u);
    const Value seen = t.transformedValue(agent.config.valueForKey("Devices"));
    ASSERT_EQ(seen.count(), 1u);
    auto copy = seen.at(0).object<Device>();
    // The agent's record was rebuilt from the stored dictionary, so it has the same contents but
    // is another object.
    EXPECT_NE(copy, record);
    EXPECT_EQ(copy->title(), "Tablet");
    EXPECT_EQ(copy->hotkey()["modifierFlags"], Value(1179648));
}

}  // namespace
}  // namespace morvala
