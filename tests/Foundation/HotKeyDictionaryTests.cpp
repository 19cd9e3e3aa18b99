/*
 * Checks how a key combination is turned into a dictionary value and read back. One fixed
 * combination serves as the known good sample: it is written, compared entry by entry, and varied
 * one entry at a time. Another goes through the XML and binary property-list encodings. The
 * parameterised cases at the end expect the reader to return nothing for malformed input rather
 * than a partly filled combination.
 */
#include "Foundation/HotKeyDictionary.h"

#include <gtest/gtest.h>

#include "Foundation/PropertyList.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using namespace modifier_flags;

const HotKeyCombo kCommandOptionV{mac_key::kV, kCommand | kOption, "v"};

TEST(HotKeyDictionary, HoldsTheThreeEntriesByTheirStoredNames) {
    const Value dictionary = makeHotKeyDictionary(kCommandOptionV);
    EXPECT_EQ(dictionary["keyCode"], Value(9));
    // 1572864 is 0x180000, which has two bits set: Command and Option.
    EXPECT_EQ(dictionary["modifierFlags"], Value(1572864));
    EXPECT_EQ(dictionary["characters"], Value("v"));
    EXPECT_EQ(dictionary.count(), 3u);
    EXPECT_EQ(readHotKeyDictionary(dictionary), kCommandOptionV);
}

TEST(HotKeyDictionary, PassesThroughBothPropertyListFormsUnchanged) {
    const Value stored = makeHotKeyDictionary({mac_key::kUpArrow, kControl | kShift | kCommand, "\xEF\x9C\x80"});
    const auto xml = PropertyList::encodeXML(stored);
    const auto binary = PropertyList::encodeBinary(stored);
    ASSERT_TRUE(xml.ok() && binary.ok());
    for (const auto& bytes : {xml.bytes, binary.bytes}) {
        const Decoded read = PropertyList::decode(bytes);
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_EQ(read.value, stored);
        EXPECT_EQ(readHotKeyDictionary(read.value), readHotKeyDictionary(stored));
    }
}

TEST(HotKeyDictionary, ReadsWhatOthersWroteWithoutTheOptionalEntries) {
    Value minimal = Value::dictionary();
    minimal.set("keyCode", 0x7A);
    // Only the key code is required: missing flags read as 0 and missing characters as an empty
    // string.
    EXPECT_EQ(readHotKeyDictionary(minimal), (HotKeyCombo{mac_key::kF1, 0, ""}));

    Value withMore = makeHotKeyDictionary(kCommandOptionV);
    withMore.set("keyChars", "V");  // an entry of another recorder is carried, not read
    EXPECT_EQ(readHotKeyDictionary(withMore), kCommandOptionV);
}

struct Unreadable {
    const char* name;
    Value dictionary;
};

// Starts from a combination that reads well and replaces one entry, so a refused read can only
// come from that entry.
Value with(const char* key, Value value) {
    Value d = makeHotKeyDictionary(kCommandOptionV);
    d.set(key, std::move(value));
    return d;
}

class UnreadableHotKeyDictionary : public testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableHotKeyDictionary, HoldsNoCombination) { EXPECT_EQ(readHotKeyDictionary(GetParam().dictionary), std::nullopt); }

// 65536 is one past the largest 16-bit value, and 9.5 must be refused, not cut down to 9. The
// names become part of the test names, so each has to be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, UnreadableHotKeyDictionary,
                         testing::Values(Unreadable{"Empty", Value::dictionary()}, Unreadable{"NotADictionary", Value("v")},
                                         Unreadable{"Nil", Value()},
                                         Unreadable{"OnlyModifiers", Value(Dictionary{{"modifierFlags", Value(1572864)}})},
                                         Unreadable{"KeyCodeText", with("keyCode", "9")},
                                         Unreadable{"KeyCodeNegative", with("keyCode", -1)},
                                         Unreadable{"KeyCodeTooLarge", with("keyCode", 65536)},
                                         Unreadable{"KeyCodeFraction", with("keyCode", 9.5)},
                                         Unreadable{"FlagsNegative", with("modifierFlags", -2)},
                                         Unreadable{"FlagsText", with("modifierFlags", "cmd")},
                                         Unreadable{"CharactersNumber", with("characters", 118)}),
                         [](const testing::TestParamInfo<Unreadable>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace morvala
