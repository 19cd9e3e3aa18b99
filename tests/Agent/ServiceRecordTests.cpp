// The published service records and the device-type list, read the way hosts and the agent read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "Agent/HIDReport.h"
#include "Foundation/ConsumerUsages.h"
#include "tests/Agent/ReportDescriptorParser.h"
#include "tests/Support/AgentResources.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using test::agentResource;

// The element form: a dictionary with one entry naming the SDP type. Returns what is wrong, or "".
std::string elementProblem(const Value& element) {
    // The count is checked first because the next line dereferences begin(), which an empty
    // dictionary does not allow.
    if (!element.isDictionary() || element.count() != 1) return "not a one-entry dictionary: " + element.description();
    const auto& [type, payload] = *element.dictionaryValue().begin();
    // Both bounds are inclusive. The short UUIDs are held as integers, whereas uuid128 is handled
    // below as a string.
    static const std::map<std::string, std::pair<std::int64_t, std::int64_t>> kIntegers = {
        {"uint8", {0, 0xFF}},           {"uint16", {0, 0xFFFF}},          {"uint32", {0, 0xFFFFFFFF}},
        {"int8", {-0x80, 0x7F}},        {"int16", {-0x8000, 0x7FFF}},     {"int32", {-0x80000000LL, 0x7FFFFFFF}},
        {"uuid16", {0, 0xFFFF}},        {"uuid32", {0, 0xFFFFFFFF}},
    };
    if (auto range = kIntegers.find(type); range != kIntegers.end()) {
        // The type is compared exactly, so a boolean or a string under an integer type is reported
        // before its range is looked at.
        if (payload.type() != Value::Type::kInteger) return type + " without an integer";
        const auto v = payload.integerValue();
        return v < range->second.first || v > range->second.second ? type + " out of range" : "";
    }
    if (type == "string" || type == "url" || type == "uuid128") return payload.isString() ? "" : type + " without a string";
    if (type == "bytes") return payload.isData() ? "" : "bytes without data";
    if (type == "bool") return payload.type() == Value::Type::kBoolean ? "" : "bool without a boolean";
    if (type == "sequence" || type == "alternative") {
        if (!payload.isArray()) return type + " without an array";
        for (const Value& inner : payload.arrayValue()) {
            // Nested elements are checked depth first and the first problem found is passed up
            // unchanged. An empty sequence has nothing to object to and passes.
            if (auto problem = elementProblem(inner); !problem.empty()) return problem;
        }
        return "";
    }
    // A misspelt type name ends here, so it cannot slip through as an element nobody checked.
    return "unknown type " + type;
}

// Unwraps a sequence element to its members.
Array members(const Value& element) { return element["sequence"].arrayValue(); }

// These two build the expected side of comparisons in the same one-entry form the plist uses, so
// an equality check covers the SDP type as well as the number.
Value uuid16(int v) { return Value(Dictionary{{"uuid16", Value(v)}}); }
Value uint16(int v) { return Value(Dictionary{{"uint16", Value(v)}}); }

// Keys must be "0x" and four hex digits, as in "0x020C", and each element must satisfy
// elementProblem. The ASSERT leaves just this helper when it fails; the calling test carries on
// with its own checks.
void expectWellFormedRecord(const Value& record) {
    ASSERT_TRUE(record.isDictionary());
    for (const auto& [attribute, element] : record.dictionaryValue()) {
        EXPECT_EQ(attribute.size(), 6u) << attribute;
        EXPECT_EQ(attribute.rfind("0x", 0), 0u) << attribute;
        // Taking the character as unsigned char matters: isxdigit is undefined for the negative
        // values a plain char can hold.
        EXPECT_TRUE(std::all_of(attribute.begin() + 2, attribute.end(), [](unsigned char c) { return std::isxdigit(c); })) << attribute;
        EXPECT_EQ(elementProblem(element), "") << attribute;
    }
    EXPECT_FALSE(record.contains("0x0000")) << "the record handle is assigned when published";
    // Public browse root, so that hosts browsing the public group find the record.
    EXPECT_EQ(members(record["0x0005"]), Array{uuid16(0x1002)});
}

// The control PSM 0x11 stands in the main protocol list, 0x0004, and the interrupt PSM 0x13 in the
// additional lists, 0x000D. In both, L2CAP (0x0100) with its PSM comes first and HIDP (0x0011)
// follows.
TEST(HIDServiceRecord, IsAHIDServiceOnTheControlAndInterruptPSMs) {
    const Value record = agentResource("HIDService.plist");
    expectWellFormedRecord(record);
    EXPECT_EQ(members(record["0x0001"]), Array{uuid16(0x1124)});

    const Array protocols = members(record["0x0004"]);
    // Fatal, because the next lines index both entries.
    ASSERT_EQ(protocols.size(), 2u);
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // two macro arguments.
    EXPECT_EQ(members(protocols[0]), (Array{uuid16(0x0100), uint16(0x11)}));
    EXPECT_EQ(members(protocols[1]), Array{uuid16(0x0011)});

    const Array additional = members(record["0x000D"]);
    ASSERT_EQ(additional.size(), 1u);
    // The additional attribute is a list of protocol lists, so it takes one more unwrapping than
    // 0x0004 before the protocols appear.
    const Array interrupt = members(additional[0]);
    ASSERT_EQ(interrupt.size(), 2u);
    EXPECT_EQ(members(interrupt[0]), (Array{uuid16(0x0100), uint16(0x13)}));
    EXPECT_EQ(members(interrupt[1]), Array{uuid16(0x0011)});
}

TEST(HIDServiceRecord, CarriesTheAttributesHostsRelyOn) {
    const Value record = agentResource("HIDService.plist");
    const struct {
        const char* attribute;
        const char* type;
        Value value;
    } kCases[] = {
        {"0x0202", "uint8", Value(0x40)},   // keyboard subclass
        {"0x0203", "uint8", Value(0)},      // country code
        {"0x0204", "bool", Value(true)},    // virtual cable
        {"0x0205", "bool", Value(true)},    // reconnect initiate
        {"0x020C", "uint16", Value(3200)},  // supervision timeout
        {"0x020D", "bool", Value(true)},    // normally connectable
        {"0x020E", "bool", Value(true)},    // boot device
        {"0x0201", "uint16", Value(0x0111)},
    };
    for (const auto& c : kCases) {
        // The whole element is compared, so the right number under the wrong type fails too: 0x40
        // as uint16 is not 0x40 as uint8.
        EXPECT_EQ(record[c.attribute], Value(Dictionary{{c.type, c.value}})) << c.attribute;
    }
    // Language base: English, UTF-8, names at 0x0100, and the service name there.
    EXPECT_EQ(members(record["0x0006"]), (Array{uint16(0x656E), uint16(106), uint16(0x0100)}));
    // The wording of the service name is left free; it just has to be there and not be empty.
    EXPECT_FALSE(record["0x0100"]["string"].stringValue().empty());
    const Array langIDs = members(record["0x0207"]);
    ASSERT_EQ(langIDs.size(), 1u);
    // The second number repeats the 0x0100 base of the language list above, so both attributes
    // refer to the same set of names.
    EXPECT_EQ(members(langIDs[0]), (Array{uint16(0x0409), uint16(0x0100)}));
}

// Loads and parses the published descriptor afresh for each test. The checks in SetUp are fatal,
// and GoogleTest skips the test body after a fatal failure there, so the tests may take a
// completely parsed descriptor for granted.
class PublishedReportDescriptor : public ::testing::Test {
protected:
    void SetUp() override {
        // Attribute 0x0206 nests twice: a list of descriptors, each a pair of descriptor type and
        // bytes. Exactly one descriptor is expected, so there is no question which one a host
        // would use.
        const Array descriptors = members(agentResource("HIDService.plist")["0x0206"]);
        ASSERT_EQ(descriptors.size(), 1u);
        const Array entry = members(descriptors[0]);
        ASSERT_EQ(entry.size(), 2u);
        ASSERT_EQ(entry[0], Value(Dictionary{{"uint8", Value(0x22)}})) << "class descriptor type: report";
        descriptor = entry[1]["bytes"].dataValue();
        parsed = test::parseReportDescriptor(descriptor);
        ASSERT_EQ(parsed.error, "");
    }

    // Keeps descriptor order, which the layout tests index by, and unlike decodeInputReport it
    // keeps constant fields, so the reserved byte can be checked as well.
    std::vector<test::ReportField> inputFields(std::uint8_t reportID) const {
        std::vector<test::ReportField> out;
        for (const auto& f : parsed.fields) {
            if (f.kind == test::ReportField::kInput && f.reportID == reportID) out.push_back(f);
        }
        return out;
    }

    // The raw bytes stay beside the parsed form because different byte sequences can parse to the
    // same layout, and one test compares the bytes themselves.
    Data descriptor;
    test::ParsedDescriptor parsed;
};

// The parser records a collection at every opening, nested or not, so a count of two also rules
// out inner collections. The order matters as well: the keyboard has to be first.
TEST_F(PublishedReportDescriptor, IsAKeyboardThenAConsumerControlApplicationCollection) {
    ASSERT_EQ(parsed.collections.size(), 2u);
    EXPECT_EQ(parsed.collections[0].type, 0x01);
    EXPECT_EQ(parsed.collections[0].usagePage, 0x01);
    EXPECT_EQ(parsed.collections[0].usage, 0x06u);
    EXPECT_EQ(parsed.collections[1].type, 0x01);
    EXPECT_EQ(parsed.collections[1].usagePage, 0x0C);
    EXPECT_EQ(parsed.collections[1].usage, 0x01u);
}

// Hosts that read only the boot keyboard stop after its collection: it is the one it always was.
TEST_F(PublishedReportDescriptor, BeginsWithTheKeyboardCollectionByteForByte) {
    const Data keyboard = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25,
                           0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x05, 0x08, 0x19, 0x01,
                           0x29, 0x05, 0x95, 0x05, 0x75, 0x01, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75,
                           0x08, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x05, 0x07, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x81, 0x00, 0xC0};
    // Strictly greater, since the consumer collection has to follow. It also keeps the slice on
    // the next line within the descriptor.
    ASSERT_GT(descriptor.size(), keyboard.size());
    EXPECT_EQ(Data(descriptor.begin(), descriptor.begin() + static_cast<std::ptrdiff_t>(keyboard.size())), keyboard);
}

TEST_F(PublishedReportDescriptor, DescribesReportOneAsInputAndOutputAndReportTwoAsInputOnly) {
    // Without this the loop would pass on a descriptor that has no fields at all.
    ASSERT_FALSE(parsed.fields.empty());
    for (const auto& f : parsed.fields) {
        EXPECT_NE(f.kind, test::ReportField::kFeature);
        // A field placed before any report ID item would have ID 0 and fail here, as would an
        // output field in report 2.
        EXPECT_TRUE(f.reportID == 1 || (f.reportID == 2 && f.kind == test::ReportField::kInput))
            << "report " << int(f.reportID) << ": the agent sends and reads no other report";
    }
}

// Hosts set a keyboard's LEDs and some refuse a keyboard without them; the agent ignores them.
TEST_F(PublishedReportDescriptor, HasTheFiveKeyboardLEDsAsOneOutputByte) {
    std::vector<test::ReportField> outputs;
    for (const auto& f : parsed.fields) {
        if (f.kind == test::ReportField::kOutput) outputs.push_back(f);
    }
    // Two fields are expected, the LEDs and the padding after them: 5 bits at offset 0 and 3 bits
    // at offset 5 fill one byte. Fatal because both are indexed below.
    ASSERT_EQ(outputs.size(), 2u);
    const auto& leds = outputs[0];
    EXPECT_EQ(leds.bitOffset, 0u);
    EXPECT_EQ(leds.size, 1u);
    EXPECT_EQ(leds.count, 5u);
    EXPECT_TRUE(leds.variable());
    EXPECT_FALSE(leds.constant());
    EXPECT_EQ(leds.usagePage, 0x08);
    // The usage limits are optionals, and an empty one never equals a number, so a missing usage
    // minimum fails here instead of passing as 0.
    EXPECT_EQ(leds.usageMinimum, 0x01u);  // Num Lock
    EXPECT_EQ(leds.usageMaximum, 0x05u);  // Kana
    EXPECT_EQ(leds.logicalMaximum, 1);
    const auto& padding = outputs[1];
    EXPECT_EQ(padding.bitOffset, 5u);
    // The product is compared so that one field of three bits and three fields of one bit are
    // equally acceptable as padding.
    EXPECT_EQ(padding.size * padding.count, 3u);
    EXPECT_TRUE(padding.constant());
}

// The offsets follow from the sizes before them: 8 modifier bits end at 8, the reserved byte ends
// at 16, and six slots of 8 bits end at 64. A field added or resized earlier in the report shifts
// everything after it.
TEST_F(PublishedReportDescriptor, LaysOutModifierByteReservedByteAndSixKeySlots) {
    const auto fields = inputFields(1);
    ASSERT_EQ(fields.size(), 3u);

    const auto& modifiers = fields[0];
    EXPECT_EQ(modifiers.bitOffset, 0u);
    EXPECT_EQ(modifiers.size, 1u);
    EXPECT_EQ(modifiers.count, 8u);
    EXPECT_TRUE(modifiers.variable());
    EXPECT_FALSE(modifiers.constant());
    EXPECT_EQ(modifiers.usagePage, 0x07);
    EXPECT_EQ(modifiers.usageMinimum, 0xE0u);
    EXPECT_EQ(modifiers.usageMaximum, 0xE7u);
    EXPECT_EQ(modifiers.logicalMinimum, 0);
    EXPECT_EQ(modifiers.logicalMaximum, 1);

    const auto& reserved = fields[1];
    EXPECT_EQ(reserved.bitOffset, 8u);
    EXPECT_EQ(reserved.size * reserved.count, 8u);
    EXPECT_TRUE(reserved.constant());

    const auto& keys = fields[2];
    EXPECT_EQ(keys.bitOffset, 16u);
    EXPECT_EQ(keys.size, 8u);
    // The count is the number of keys one report can carry besides the modifiers.
    EXPECT_EQ(keys.count, 6u);
    EXPECT_FALSE(keys.variable()) << "key slots are an array";
    EXPECT_EQ(keys.usagePage, 0x07);
    EXPECT_EQ(keys.usageMinimum, 0x00u);
    EXPECT_EQ(keys.usageMaximum, 0xFFu);
    EXPECT_EQ(keys.logicalMinimum, 0);
    EXPECT_EQ(keys.logicalMaximum, 255) << "every usage of the key table, including those above 0x7F";

    // Ties the descriptor to the agent's own type: 16 + 6 * 8 = 64 bits are 8 payload bytes, so
    // hid::Report must be 10 bytes long with the two leading ones.
    EXPECT_EQ(keys.bitOffset + keys.size * keys.count, 8u * (hid::Report{}.size() - 2)) << "payload after header and ID";
}

// The slots hold usage numbers rather than one bit per usage. Minimum and logical minimum are both
// 0, so the number in a slot is the usage itself, and 0 marks an empty slot.
TEST_F(PublishedReportDescriptor, LaysOutTheConsumerReportAsTwoSixteenBitUsageSlots) {
    const auto fields = inputFields(2);
    ASSERT_EQ(fields.size(), 1u);
    const auto& slots = fields[0];
    EXPECT_EQ(slots.bitOffset, 0u);
    EXPECT_EQ(slots.size, 16u);
    EXPECT_EQ(slots.count, hid::kConsumerSlots);
    EXPECT_FALSE(slots.variable()) << "slots are an array";
    EXPECT_FALSE(slots.constant());
    EXPECT_EQ(slots.usagePage, 0x0C);
    EXPECT_EQ(slots.usageMinimum, 0x000u);
    EXPECT_EQ(slots.usageMaximum, 0x3FFu);
    EXPECT_EQ(slots.logicalMinimum, 0);
    EXPECT_EQ(slots.logicalMaximum, 0x3FF) << "every usage the agent sends, up to AC Refresh (0x227)";
    // Two slots of 16 bits make 32 bits, or 4 payload bytes, so hid::ConsumerReport has to be 6
    // bytes long.
    EXPECT_EQ(slots.size * slots.count, 8u * (hid::ConsumerReport{}.size() - 2)) << "payload after header and ID";
}

// Encodes with the agent's functions and decodes through the published descriptor, so a
// disagreement between the two on slot order, width or byte order shows up as a wrong usage.
TEST_F(PublishedReportDescriptor, ReadsTheAgentsConsumerReportsAsTheirUsages) {
    using U = test::DecodedUsage;
    for (std::uint16_t usage : {consumer::kVolumeIncrement, consumer::kVolumeDecrement, consumer::kMute, consumer::kPlayPause,
                                consumer::kScanNextTrack, consumer::kScanPreviousTrack, consumer::kStop, consumer::kEject,
                                consumer::kBrightnessIncrement, consumer::kBrightnessDecrement, consumer::kSearch, consumer::kHome,
                                consumer::kBack, consumer::kForward, consumer::kRefresh, consumer::kEmailReader,
                                consumer::kCalculator, consumer::kBrowser}) {
        const auto report = hid::makeConsumerReport(usage);
        // Byte 1 of the report selects the fields and the payload starts at byte 2. The unused
        // slot is 0 and yields no entry, so exactly one usage is expected.
        EXPECT_EQ(test::decodeInputReport(parsed, report[1], Data(report.begin() + 2, report.end())), (std::vector<U>{{0x0C, usage, 1}}))
            << consumer::describeUsage(usage);
    }
    const auto two = hid::makeConsumerReport(consumer::kRefresh, consumer::kVolumeDecrement);
    // Usages come back in slot order, which makes the order of the arguments part of the check.
    EXPECT_EQ(test::decodeInputReport(parsed, 2, Data(two.begin() + 2, two.end())),
              (std::vector<U>{{0x0C, consumer::kRefresh, 1}, {0x0C, consumer::kVolumeDecrement, 1}}));
    const auto none = hid::kConsumerReleasedReport;
    // With no usage in either slot the decoder returns an empty list, which is how a release looks
    // to a host.
    EXPECT_EQ(test::decodeInputReport(parsed, 2, Data(none.begin() + 2, none.end())), std::vector<U>{});
}

TEST_F(PublishedReportDescriptor, ReadsTheAgentsReportsAsTheirKeys) {
    using U = test::DecodedUsage;
    // The modifier field gives an entry for each of its eight bits, set or not, so entries with
    // value 0 are dropped to leave the keys that are down. Empty key slots have already been left
    // out by the decoder.
    auto pressed = [&](const hid::Report& report) {
        EXPECT_EQ(report[0], 0xA1);
        EXPECT_EQ(report[1], 0x01);
        std::vector<U> out;
        for (const U& u : test::decodeInputReport(parsed, report[1], Data(report.begin() + 2, report.end()))) {
            if (u.value != 0) out.push_back(u);
        }
        return out;
    };
    EXPECT_EQ(pressed(hid::makeReport(0x00, 0x04)), (std::vector<U>{{0x07, 0x04, 1}}));
    // Modifier byte 0x02 has bit 1 set, hence usage 0xE0 + 1 = 0xE1. Modifiers precede keys in
    // these lists because their field comes first in the descriptor.
    EXPECT_EQ(pressed(hid::makeReport(0x02, 0x05)), (std::vector<U>{{0x07, 0xE1, 1}, {0x07, 0x05, 1}}));
    EXPECT_EQ(pressed(hid::kLayoutSwitchReport), (std::vector<U>{{0x07, 0xE7, 1}, {0x07, 0x2C, 1}}));
    // 0x11 sets bits 0 and 4, giving 0xE0 and 0xE4. The key 0xE8 lies above 0x7F and gets through
    // because the logical maximum is 255.
    EXPECT_EQ(pressed(hid::makeReport(0x11, 0xE8)), (std::vector<U>{{0x07, 0xE0, 1}, {0x07, 0xE4, 1}, {0x07, 0xE8, 1}}));
    EXPECT_EQ(pressed(hid::kAllReleasedReport), std::vector<U>{});
}

TEST(ReportDescriptorParser, RejectsWhatWouldMisleadTheLayoutChecks) {
    // Each input is a minimal one that stops the parser at a different check. The fixture's demand
    // for an empty error is worth something because these are refused.
    const struct {
        Data bytes;
        const char* error;
    } kCases[] = {
        {{0x05}, "item runs past the end"},
        {{0xA1, 0x01}, "unclosed collection"},
        {{0xC0}, "end collection without collection"},
        {{0x85, 0x00}, "bad report ID"},
        {{0xFE, 0x00, 0x00}, "long item"},
    };
    for (const auto& c : kCases) EXPECT_EQ(test::parseReportDescriptor(c.bytes).error, c.error);
    // One-byte logical maximum 0xFF is -1: a host would drop every key.
    EXPECT_EQ(test::parseReportDescriptor({0x25, 0xFF, 0x81, 0x00}).fields.at(0).logicalMaximum, -1);
}

// The specification version in 0x0200 is fixed, while the four attributes in the loop must be
// uint16 with no particular value demanded. Their range is covered by expectWellFormedRecord.
TEST(PnPInformationServiceRecord, IdentifiesTheDevice) {
    const Value record = agentResource("PnPInformationService.plist");
    expectWellFormedRecord(record);
    EXPECT_EQ(members(record["0x0001"]), Array{uuid16(0x1200)});
    EXPECT_EQ(record["0x0200"], uint16(0x0103));
    for (const char* attribute : {"0x0201", "0x0202", "0x0203", "0x0205"}) {
        EXPECT_TRUE(record[attribute].contains("uint16")) << attribute;
    }
    EXPECT_EQ(record["0x0204"], Value(Dictionary{{"bool", Value(true)}}));
}

TEST(DeviceTypes, EveryEntryHasATypeKeysAndAColour) {
    const Value types = agentResource("DeviceTypes.plist");
    ASSERT_TRUE(types.isArray());
    std::set<std::string> seen;
    for (const Value& entry : types.arrayValue()) {
        const std::string type = entry["type"].stringValue();
        // insert reports false in second when the type is already in the set, so a repeated type
        // fails at its second appearance.
        EXPECT_TRUE(seen.insert(type).second) << "duplicate " << type;
        // Fatal, so an entry whose keys are not an array ends the test for the remaining entries
        // too.
        ASSERT_TRUE(entry["keys"].isArray()) << type;
        EXPECT_GT(entry["keys"].count(), 0u) << type;
        for (const Value& key : entry["keys"].arrayValue()) EXPECT_FALSE(key.stringValue().empty()) << type;
        for (const char* c : {"red", "green", "blue"}) {
            const Value v = entry["color"][c];
            // The number check comes first, so a component of another type fails before its value
            // is read.
            EXPECT_TRUE(v.isNumber() && v.integerValue() >= 0 && v.integerValue() <= 255) << type << " " << c;
        }
    }
    // These four must be present; further types are welcome, since the set is not compared as a
    // whole.
    for (const char* type : {"phone", "tablet", "tv", "computer"}) EXPECT_TRUE(seen.count(type)) << type;
}

}  // namespace
}  // namespace morvala
