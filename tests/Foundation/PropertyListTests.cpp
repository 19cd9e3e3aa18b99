#include "Foundation/PropertyList.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

Value sample() {
    Value device = Value::dictionary();
    device.set("address", "00-11-22-33-44-55");
    device.set("title", "Living-room TV ✓");
    device.set("hotkey", Value(Dictionary{{"keyCode", Value(0)}, {"modifierFlags", Value(1179648)}}));
    Value root = Value::dictionary();
    root.set("Devices", Value(Array{device}));
    root.set("EnableSoundEffects", true);
    root.set("Negative", -42);
    root.set("Large", 1LL << 40);
    root.set("Ratio", 0.25);
    root.set("Blob", Data{0x00, 0xFF, 0x10});
    root.set("When", Date{123456});  // XML keeps whole seconds only
    root.set("Empty", Value::array());
    return root;
}

TEST(PropertyList, XmlAndBinaryRoundTripEveryType) {
    for (auto encode : {PropertyList::encodeXML, PropertyList::encodeBinary}) {
        const auto encoded = encode(sample());
        ASSERT_TRUE(encoded.ok()) << encoded.error;
        const auto decoded = PropertyList::decode(encoded.bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        EXPECT_EQ(decoded.value, sample());
        EXPECT_EQ(decoded.value["Negative"].integerValue(), -42);
        EXPECT_EQ(decoded.value["EnableSoundEffects"].type(), Value::Type::kBoolean);
    }
}

TEST(PropertyList, XmlIsAnApplePropertyListDocument) {
    const auto encoded = PropertyList::encodeXML(Value(Dictionary{{"DisableHIDSimulation", Value(false)}}));
    ASSERT_TRUE(encoded.ok());
    EXPECT_EQ(encoded.bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(encoded.bytes.find("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""), std::string::npos);
    EXPECT_NE(encoded.bytes.find("<key>DisableHIDSimulation</key>"), std::string::npos);
    EXPECT_NE(encoded.bytes.find("<false/>"), std::string::npos);
}

TEST(PropertyList, UndecodableBytesGiveAnErrorAndNoValue) {
    const std::string cases[] = {
        "",
        "not a plist at all",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>",
        "bplist00\x01\x02\x03",
        std::string("bplist00\xd1\x01\x02\x51\x61\x51\x62\x08\x0b\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03"
                    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff",
                    50),
    };
    for (const auto& bytes : cases) {
        const auto decoded = PropertyList::decode(bytes);
        EXPECT_FALSE(decoded.ok()) << bytes;
        EXPECT_TRUE(decoded.value.isNil());
    }
}

// `value` as a big-endian number of `width` bytes.
std::string bigEndian(std::uint64_t value, int width) {
    std::string bytes;
    for (int i = width - 1; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

// A binary property list of the given objects, the first one at the top; offsets and references
// are `width` bytes (the objects hold their references in that width).
std::string binaryPlist(const std::vector<std::string>& objects, int width = 1) {
    std::string bytes = "bplist00";
    std::string offsets;
    for (const auto& object : objects) {
        offsets += bigEndian(bytes.size(), width);
        bytes += object;
    }
    std::string trailer(6, '\0');
    trailer += static_cast<char>(width);  // offset size
    trailer += static_cast<char>(width);  // reference size
    trailer += bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(bytes.size(), 8);
    return bytes + offsets + trailer;
}

// `levels` arrays, each holding the next; the innermost holds `true`.
std::string nestedBinary(std::size_t levels) {
    std::vector<std::string> objects;
    for (std::size_t i = 1; i <= levels; ++i) objects.push_back("\xa1" + bigEndian(i, 4));
    objects.push_back("\x09");
    return binaryPlist(objects, 4);
}

std::string nestedXml(std::size_t levels) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    for (std::size_t i = 0; i < levels; ++i) xml += "<array>";
    xml += "<true/>";
    for (std::size_t i = 0; i < levels; ++i) xml += "</array>";
    return xml + "</plist>";
}

TEST(PropertyList, TextWithANulCharacterIsAnErrorNotACrash) {
    using namespace std::string_literals;
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">"s;
    const std::string utf16WithNul = "\x63\x00\x61\x00\x00\x00\x62"s;  // "a", U+0000, "b"
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"XML string", xml + "<string>a\0b</string></plist>"s},
        {"XML key", xml + "<dict><key>a\0b</key><true/></dict></plist>"s},
        {"binary string", binaryPlist({utf16WithNul})},
        {"binary key", binaryPlist({"\xd1\x01\x02"s, utf16WithNul, "\x09"s})},
        {"binary string in an array", binaryPlist({"\xa1\x01"s, utf16WithNul})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = PropertyList::decode(c.bytes);
        EXPECT_FALSE(decoded.ok());
        EXPECT_TRUE(decoded.value.isNil());
    }
    // The same documents without the NUL read as usual.
    EXPECT_EQ(PropertyList::decode(binaryPlist({"\xd1\x01\x02"s, "\x62\x00\x61\x00\x62"s, "\x09"s})).value,
              Value(Dictionary{{"ab", Value(true)}}));
    EXPECT_EQ(PropertyList::decode(xml + "<string>ab</string></plist>").value, Value("ab"));
}

// A binary document may refer to one object from several places; other writers share equal
// dictionaries. libplist copies a collection out once per reference, so a chain of arrays that
// each hold the next one twice would grow to 2^40 values from a few hundred bytes: what the copies
// add is bounded instead.
TEST(PropertyList, SharedCollectionsReadAsCopiesUpToABoundOnWhatTheCopiesAdd) {
    using namespace std::string_literals;
    const Value dictionary(Dictionary{{"a", Value(true)}});
    EXPECT_EQ(PropertyList::decode(binaryPlist({"\xa2\x01\x01"s, "\xd1\x02\x03"s, "\x51\x61"s, "\x09"s})).value,
              Value(Array{dictionary, dictionary}));
    EXPECT_EQ(PropertyList::decode(binaryPlist({"\xa2\x01\x01"s, "\xa1\x02"s, "\x09"s})).value,
              Value(Array{Value(Array{Value(true)}), Value(Array{Value(true)})}));
    EXPECT_EQ(PropertyList::decode(binaryPlist({"\xa3\x01\x01\x02"s, "\x09"s, "\xa0"s})).value,
              Value(Array{Value(true), Value(true), Value::array()}));

    // A chain of arrays that each hold the next one twice: 2^(levels+1) - 1 values.
    const auto chain = [](char levels) {
        std::vector<std::string> objects;
        for (char next = 1; next <= levels; ++next) objects.push_back("\xa2"s + next + next);
        objects.push_back("\x09"s);
        return binaryPlist(objects);
    };
    EXPECT_TRUE(PropertyList::decode(chain(15)).ok()) << "65535 values from 16 objects";
    // Writers share equal plain values: one integer referred to 100,000 times is 100,000 values,
    // no more than the references say.
    const auto flat = PropertyList::decode(PropertyList::encodeBinary(Value(Array(100000, Value(7)))).bytes);
    ASSERT_TRUE(flat.ok()) << flat.error;
    EXPECT_EQ(flat.value.count(), 100000u);
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"doubling chain past the bound", chain(16)},
        {"doubling chain of 40", chain(40)},
        {"array that holds itself", binaryPlist({"\xa1\x00"s})},
        {"array that holds its holder", binaryPlist({"\xa1\x01"s, "\xa1\x00"s})},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const auto decoded = PropertyList::decode(c.bytes);
        EXPECT_FALSE(decoded.ok());
        EXPECT_TRUE(decoded.value.isNil());
    }
}

// Each level costs stack in libplist and in the conversion; a settings file 26,000 levels deep
// overflowed it at start-up.
TEST(PropertyList, DocumentsNestedDeeperThanTheLimitAreAnErrorNotACrash) {
    for (const std::size_t levels : {std::size_t{513}, std::size_t{26000}, std::size_t{300000}}) {
        SCOPED_TRACE(levels);
        for (const std::string& bytes : {nestedBinary(levels), nestedXml(levels)}) {
            const auto decoded = PropertyList::decode(bytes);
            EXPECT_EQ(decoded.error, "The property list is nested deeper than 512 levels.");
            EXPECT_TRUE(decoded.value.isNil());
        }
    }
    for (const std::string& bytes : {nestedBinary(512), nestedXml(512)}) {
        const auto decoded = PropertyList::decode(bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        Value innermost = decoded.value;
        for (int i = 0; i < 512; ++i) innermost = innermost.at(0);
        EXPECT_EQ(innermost, Value(true));
        EXPECT_TRUE(PropertyList::decode(PropertyList::encodeXML(decoded.value).bytes).ok());
    }
    // Markup that only looks like nesting does not count.
    std::string commented = "<plist version=\"1.0\"><array><!--";
    for (int i = 0; i < 600; ++i) commented += "<array>";
    EXPECT_EQ(PropertyList::decode(commented + "--></array></plist>").value, Value::array());
}

std::string xmlDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
}

// Values keep the signed 64 bits; libplist reads anything beyond as its low 64 bits, so
// 2^63 came back as -2^63. Such documents are refused instead of changed.
TEST(PropertyList, IntegersBeyondTheSigned64BitRangeAreAnErrorNotWrapped) {
    using namespace std::string_literals;
    const std::int64_t kMax = std::numeric_limits<std::int64_t>::max(), kMin = std::numeric_limits<std::int64_t>::min();
    for (const Value& exact : {Value(kMax), Value(kMin), Value(-1), Value(0)}) {
        for (auto encode : {PropertyList::encodeXML, PropertyList::encodeBinary}) {
            EXPECT_EQ(PropertyList::decode(encode(exact).bytes).value.integerValue(), exact.integerValue());
        }
    }
    EXPECT_EQ(PropertyList::decode(xmlDocument("<integer> -0x10 </integer>")).value, Value(-16));
    EXPECT_EQ(PropertyList::decode(binaryPlist({"\x14"s + bigEndian(0, 8) + bigEndian(5, 8)})).value, Value(5));

    const std::string refused[] = {
        xmlDocument("<integer>9223372036854775808</integer>"),
        xmlDocument("<array><integer>18446744073709551615</integer></array>"),
        xmlDocument("<integer>-9223372036854775809</integer>"),
        xmlDocument("<integer>99999999999999999999</integer>"),
        xmlDocument("<integer>-99999999999999999999</integer>"),
        binaryPlist({"\x14"s + bigEndian(0, 8) + bigEndian(1ULL << 63, 8)}),
        binaryPlist({"\x14"s + bigEndian(0, 8) + bigEndian(~0ULL, 8)}),
        binaryPlist({"\x14"s + bigEndian(1, 8) + bigEndian(5, 8)}),
    };
    for (const auto& bytes : refused) {
        const auto decoded = PropertyList::decode(bytes);
        EXPECT_EQ(decoded.error, "The property list holds an integer outside the signed 64-bit range.") << bytes;
        EXPECT_TRUE(decoded.value.isNil());
    }
}

// libplist passes dates as 32-bit whole seconds (1933 to 2069) and flips the sign of an earlier
// date's fraction; dates cross another way and keep every bit in binary, every second in XML.
TEST(PropertyList, DatesKeepTheirValueAtBothEndsOfTheCalendar) {
    const double kYear1 = -63113904000, kYear1900 = -3187296000, kYear2100 = 3124137600, kYear9999End = 252423993599;
    for (const double seconds : {kYear1, kYear1900, -10.25, -0.5, 0.0, 0.75, 2147483648.5, kYear2100, kYear9999End, 1e15, -1e15}) {
        const auto binary = PropertyList::decode(PropertyList::encodeBinary(Value(Date{seconds})).bytes);
        ASSERT_TRUE(binary.ok()) << binary.error;
        EXPECT_EQ(binary.value.dateValue().seconds, seconds);
    }
    for (const double seconds : {kYear1, kYear1900, -10.0, 0.0, 2147483648.0, kYear2100, kYear9999End}) {
        const auto xml = PropertyList::encodeXML(Value(Date{seconds}));
        ASSERT_TRUE(xml.ok()) << xml.error;
        EXPECT_EQ(PropertyList::decode(xml.bytes).value.dateValue().seconds, seconds) << xml.bytes;
    }
    EXPECT_NE(PropertyList::encodeXML(Value(Date{kYear1900})).bytes.find("<date>1900-01-01T00:00:00Z</date>"), std::string::npos);
    EXPECT_EQ(PropertyList::decode(xmlDocument("<date>2100-01-01T00:00:00Z</date>")).value, Value(Date{kYear2100}));
    for (const double seconds : {kYear1 - 1, kYear9999End + 1, 1e300, std::nan("")}) {
        const auto xml = PropertyList::encodeXML(Value(Array{Value(Date{seconds})}));
        EXPECT_EQ(xml.error, "A date before the year 1 or after the year 9999 has no XML property-list form.") << seconds;
    }
}

// XML cannot hold most control characters, U+FFFE or U+FFFF, and neither form holds invalid
// UTF-8 or NUL: libplist wrote such text raw into XML (breaking the file for other readers),
// truncated it in binary and cut it at a NUL. They are errors, in values and keys alike.
TEST(PropertyList, TextThatAFormCannotHoldIsAnErrorNotWrittenRaw) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string text;
        bool xml;
        bool binary;
    } cases[] = {
        {"tab, line feed, carriage return", "a\tb\nc\rd", true, true},
        {"two to four bytes", "\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80", true, true},
        {"control character", "a\x01" "b", false, true},
        {"escape", "\x1b[0m", false, true},
        {"U+FFFE", "\xef\xbf\xbe", false, true},
        {"U+FFFF", "\xef\xbf\xbf", false, true},
        {"NUL", "a\0b"s, false, false},
        {"invalid byte", "a\xff", false, false},
        {"cut sequence", "a\xe2\x9c", false, false},
        {"overlong", "\xc0\xaf", false, false},
        {"surrogate", "\xed\xa0\x80", false, false},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool inKey : {false, true}) {
            const Value value = inKey ? Value(Dictionary{{c.text, Value(1)}}) : Value(Array{Value(c.text)});
            const auto xml = PropertyList::encodeXML(value);
            const auto binary = PropertyList::encodeBinary(value);
            EXPECT_EQ(xml.ok(), c.xml) << xml.error;
            EXPECT_EQ(binary.ok(), c.binary) << binary.error;
            if (xml.ok()) {
                EXPECT_EQ(PropertyList::decode(xml.bytes).value, value);
            }
            if (binary.ok()) {
                EXPECT_EQ(PropertyList::decode(binary.bytes).value, value);
            }
        }
    }
}

TEST(PropertyList, ValuesWithoutPropertyListFormAreRefused) {
    struct Thing final : ValueObject {
        std::string description() const override { return "<thing>"; }
    };
    EXPECT_FALSE(PropertyList::encodeXML(Value()).ok());
    const auto withObject = PropertyList::encodeXML(Value(Array{Value(std::make_shared<Thing>())}));
    EXPECT_FALSE(withObject.ok());
    EXPECT_NE(withObject.error.find("<thing>"), std::string::npos);
}

}  // namespace
}  // namespace morvala
