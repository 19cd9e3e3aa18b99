/*
 * Checks that a value written as XML or binary and decoded again equals the one it came from, and
 * that documents or values outside the rules give an error instead. Round trips loop over the two
 * encoder functions and hand the encoded bytes straight to decode, so one test body covers both
 * forms. Input that tests what the reader alone must accept or refuse is built by hand, with
 * helpers that wrap an XML body or lay out binary objects. Refusals are mostly matched by their
 * exact error text, often along with a nil value. The tests share no state, so their order does
 * not matter.
 */
#include "Foundation/PropertyList.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Foundation/PropertyListDocuments.h"
#include "tests/Support/IdenticalValues.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using test::bigEndian;
using test::binaryDate;
using test::binaryPlist;
using test::xmlDocument;

// Holds at least one value of each type that the round trip has to keep, with nesting two
// containers deep below the root. Each call builds the tree again, so comparing a decoded value
// with sample() compares contents and not one shared container. A type added to the property-list
// forms needs an entry here to be covered.
Value sample() {
    Value device = Value::dictionary();
    device.set("address", "00-11-22-33-44-55");
    device.set("title", "Living-room TV ✓");
    device.set("hotkey", Value(Dictionary{{"keyCode", Value(0)}, {"modifierFlags", Value(1179648)}}));
    Value root = Value::dictionary();
    root.set("Devices", Value(Array{device}));
    root.set("EnableSoundEffects", true);
    root.set("Negative", -42);
    // 2^40 is 1099511627776, which does not fit in 32 bits, so a reader or writer that narrowed
    // integers would fail the comparison.
    root.set("Large", 1LL << 40);
    root.set("Ratio", 0.25);
    root.set("Blob", Data{0x00, 0xFF, 0x10});
    root.set("When", Date{123456});  // XML keeps whole seconds only
    root.set("Empty", Value::array());
    return root;
}

TEST(PropertyList, XmlAndBinaryRoundTripEveryType) {
    // Both encoders have the same signature, so the braced list holds two function pointers and
    // the body runs once for XML and once for binary.
    for (auto encode : {PropertyList::encodeXML, PropertyList::encodeBinary}) {
        const auto encoded = encode(sample());
        ASSERT_TRUE(encoded.ok()) << encoded.error;
        const auto decoded = PropertyList::decode(encoded.bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        EXPECT_EQ(decoded.value, sample());
        EXPECT_EQ(decoded.value["Negative"].integerValue(), -42);
        // The type is asked for separately, so that a true read back as the integer 1 fails here
        // whatever equality makes of the two.
        EXPECT_EQ(decoded.value["EnableSoundEffects"].type(), Value::Type::kBoolean);
    }
}

TEST(PropertyList, XmlIsAnApplePropertyListDocument) {
    const auto encoded = PropertyList::encodeXML(Value(Dictionary{{"DisableHIDSimulation", Value(false)}}));
    ASSERT_TRUE(encoded.ok());
    // rfind with position 0 can match at the very start only, so this tests a prefix: the
    // declaration must be the first bytes of the document, with nothing before it.
    EXPECT_EQ(encoded.bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(encoded.bytes.find("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""), std::string::npos);
    EXPECT_NE(encoded.bytes.find("<key>DisableHIDSimulation</key>"), std::string::npos);
    EXPECT_NE(encoded.bytes.find("<false/>"), std::string::npos);
}

TEST(PropertyList, UndecodableBytesGiveAnErrorAndNoValue) {
    // From no bytes at all to a cut-off XML document and damaged binary ones. The last case passes
    // its length because a string made from a plain char pointer would stop at the first zero
    // byte.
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

TEST(PropertyList, TextWithANulCharacterIsAnErrorNotACrash) {
    using namespace std::string_literals;
    // The s suffix matters in this test: it keeps the length of the literal, so text after an
    // embedded \0 stays in the document. Without it the cases would be cut at the NUL and would
    // fail for being incomplete instead.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">"s;
    // The marker 0x63 means a UTF-16 string (6) of three code units (3), each two bytes, high byte
    // first. The low half counts units and not bytes, so six bytes follow.
    const std::string utf16WithNul = "\x63\x00\x61\x00\x00\x00\x62"s;  // "a", U+0000, "b"
    // In the binary cases the objects are numbered from 0 and the first is the top value.
    // "\xd1\x01\x02" is thus a dictionary of one entry whose key is object 1 and whose value is
    // object 2, here the NUL text and true (0x09).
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

// Values keep the signed 64 bits; libplist reads anything beyond as its low 64 bits, so
// 2^63 came back as -2^63. Such documents are refused instead of changed.
TEST(PropertyList, IntegersBeyondTheSigned64BitRangeAreAnErrorNotWrapped) {
    using namespace std::string_literals;
    const std::int64_t kMax = std::numeric_limits<std::int64_t>::max(), kMin = std::numeric_limits<std::int64_t>::min();
    // The two ends of the range must survive exactly, and so must -1 and 0 on either side of the
    // sign change.
    for (const Value& exact : {Value(kMax), Value(kMin), Value(-1), Value(0)}) {
        for (auto encode : {PropertyList::encodeXML, PropertyList::encodeBinary}) {
            EXPECT_EQ(PropertyList::decode(encode(exact).bytes).value.integerValue(), exact.integerValue());
        }
    }
    // Hexadecimal with a sign and blanks around the number are accepted in XML integers: -0x10 is
    // -16.
    EXPECT_EQ(PropertyList::decode(xmlDocument("<integer> -0x10 </integer>")).value, Value(-16));
    // The marker 0x14 means an integer of 2^4 = 16 bytes. With a high half of 0 and a low half of
    // 5 the number fits in 64 bits and reads as 5, so the width alone is no reason to refuse.
    EXPECT_EQ(PropertyList::decode(binaryPlist({"\x14"s + bigEndian(0, 8) + bigEndian(5, 8)})).value, Value(5));

    // The first and third cases lie one past either end of the range. 18446744073709551615 is 2^64
    // - 1, whose low 64 bits would read as -1, and the numbers of twenty nines pass even the
    // unsigned range. In the last binary case the high half is 1 and the low half 5, so a reader
    // that looked at the low half alone would return 5.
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

// Dates are whole seconds of the years 1 to 9999: XML holds four-digit years, and other readers
// (plistlib) drop fractions of a second. libplist wrote 07:08:09.25 as 07:08:10, the year 999
// as "999" (which plistlib cannot read), and read the year 12000 as 1199. Such dates are refused
// when read, so that whatever reads can be written back, and when written.
TEST(PropertyList, DatesAreWholeSecondsOfTheYears1To9999BothWays) {
    // Seconds count from 2001-01-01T00:00:00Z. Year 1 lies 2000 years earlier, five cycles of 400
    // years with 146097 days each: 730485 days of 86400 seconds give -63113904000. The last bound
    // is the final second of 9999, so adding 1 reaches the year 10000.
    const double kYear1 = -63113904000, kYear999 = -31620067200, kYear1900 = -3187296000, kYear2100 = 3124137600,
                 kYear9999End = 252423993599;
    // Chosen for the places where date arithmetic tends to slip: both ends of the range, a count
    // below zero that must fall back into the previous year (-10 gives 23:59:50), 2^31, which no
    // longer fits in a signed 32-bit integer, and the century years 1900 and 2100, which are not
    // leap years.
    const struct {
        double seconds;
        const char* xml;
    } exact[] = {
        {kYear1, "0001-01-01T00:00:00Z"},      {kYear1900, "1900-01-01T00:00:00Z"},   {-10, "2000-12-31T23:59:50Z"},
        {0, "2001-01-01T00:00:00Z"},           {2147483648, "2069-01-19T03:14:08Z"},  {kYear2100, "2100-01-01T00:00:00Z"},
        {kYear9999End, "9999-12-31T23:59:59Z"}, {-952041600, "1970-11-01T00:00:00Z"},
    };
    for (const auto& c : exact) {
        SCOPED_TRACE(c.xml);
        const auto xml = PropertyList::encodeXML(Value(Date{c.seconds}));
        ASSERT_TRUE(xml.ok()) << xml.error;
        EXPECT_NE(xml.bytes.find(std::string("<date>") + c.xml + "</date>"), std::string::npos) << xml.bytes;
        // Decodes a document written by hand and not the encoder's output, so an error that writer
        // and reader made alike could not cancel out.
        EXPECT_EQ(PropertyList::decode(xmlDocument(std::string("<date>") + c.xml + "</date>")).value, Value(Date{c.seconds}));
        const auto binary = PropertyList::decode(PropertyList::encodeBinary(Value(Date{c.seconds})).bytes);
        ASSERT_TRUE(binary.ok()) << binary.error;
        EXPECT_EQ(binary.value.dateValue().seconds, c.seconds);
    }
    // A date of the year 999 keeps four digits.
    const auto year999 = PropertyList::encodeXML(Value(Date{kYear999}));
    EXPECT_NE(year999.bytes.find("<date>0999-"), std::string::npos) << year999.bytes;
    EXPECT_EQ(PropertyList::decode(year999.bytes).value, Value(Date{kYear999}));

    const std::string kDateRefused = "A date that is not a whole second of the years 1 to 9999 has no exact property-list form.";
    // One second past either end, fractions on both sides of zero, a number far beyond any
    // calendar, and NaN. NaN compares false with any bound, so a range check that just looks for
    // values too small or too large would let it through. The dates sit inside an array to show
    // that the error reaches the caller from a nested value.
    for (const double seconds : {kYear1 - 1, kYear9999End + 1, 0.25, -0.5, 1e300, std::nan("")}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(PropertyList::encodeXML(Value(Array{Value(Date{seconds})})).error, kDateRefused);
        EXPECT_EQ(PropertyList::encodeBinary(Value(Array{Value(Date{seconds})})).error, kDateRefused);
        const auto read = PropertyList::decode(binaryPlist({"\xa1\x01", binaryDate(seconds)}));
        EXPECT_EQ(read.error, "The property list holds a date that is not a whole second of the years 1 to 9999.");
    }
    // The form is taken strictly: no fractions, exactly four year digits, no sign, and the time
    // and Z are required. Days must exist in their month, so 2019-02-29 fails while the leap day
    // of 2020 below is read. Hour 24 and second 60 are refused as well, not carried over into the
    // next day or minute.
    for (const char* text : {"2020-01-01T07:08:09.25Z", "12000-01-01T00:00:00Z", "0000-12-31T00:00:00Z", "999-01-01T00:00:00Z",
                             "2020-02-30T00:00:00Z", "2019-02-29T00:00:00Z", "2020-01-01T24:00:00Z", "2020-01-01T00:00:60Z",
                             "2020-01-01T00:00:00", "2020-01-01", "+2020-01-01T00:00:00Z"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(PropertyList::decode(xmlDocument(std::string("<date>") + text + "</date>")).error,
                  "The property list holds a date that is not YYYY-MM-DDTHH:MM:SSZ of the years 1 to 9999.");
    }
    EXPECT_EQ(PropertyList::decode(xmlDocument("<date>2020-02-29T00:00:00Z</date>")).value, Value(Date{604627200}));
}

// Reals keep every bit, the sign of zero included (libplist wrote -0.0 as 0).
TEST(PropertyList, RealsKeepEveryBitInBothForms) {
    const double kDenormal = 4.9406564584124654e-324;
    // Covers both zeros, a fraction with no exact binary form, the smallest normal magnitude, the
    // smallest denormal, both infinities and NaN.
    for (const double d : {-0.0, 0.0, 0.1, -1.5, 1e300, -2.2250738585072014e-308, kDenormal, 123456789.125,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan("")}) {
        SCOPED_TRACE(d);
        for (auto encode : {PropertyList::encodeXML, PropertyList::encodeBinary}) {
            const auto read = PropertyList::decode(encode(Value(Array{Value(d)})).bytes);
            ASSERT_TRUE(read.ok()) << read.error;
            // Ordinary comparison of doubles takes -0.0 and 0.0 as equal and NaN as unequal to
            // itself, so it could neither notice a lost sign nor accept a kept NaN.
            EXPECT_TRUE(test::identical(read.value, Value(Array{Value(d)})));
        }
    }
    EXPECT_NE(PropertyList::encodeXML(Value(-0.0)).bytes.find("<real>-0</real>"), std::string::npos);
    EXPECT_TRUE(std::signbit(PropertyList::decode(xmlDocument("<real>-0.0</real>")).value.doubleValue()));
    // Spellings the encoder need not produce but the reader must take, including blanks around the
    // number and a leading plus.
    for (const char* text : {"+infinity", "-infinity", "inf", "NaN", " 2.5 ", "+2.5", "1E3"}) {
        EXPECT_TRUE(PropertyList::decode(xmlDocument(std::string("<real>") + text + "</real>")).ok()) << text;
    }
    // The whole text must be a number in range: 1e400 passes the largest double, about 1.8e308,
    // and is refused and not read as infinity. Hexadecimal is refused here although integers allow
    // it.
    for (const char* text : {"", "1e400", "0x10", "2.5x", "--1", "1,5"}) {
        EXPECT_FALSE(PropertyList::decode(xmlDocument(std::string("<real>") + text + "</real>")).ok()) << text;
    }
}

// XML readers turn a carriage return into a line feed unless it is a reference.
TEST(PropertyList, CarriageReturnsAndMarkupCharactersInTextReadBackUnchanged) {
    const Value value(Dictionary{{"a\rb<&>", Value("line\r\nnext\rlast ]]> &amp;")}});
    const auto xml = PropertyList::encodeXML(value);
    ASSERT_TRUE(xml.ok()) << xml.error;
    // The text already holds "&amp;", so its ampersand must be escaped again to "&amp;amp;", or
    // reading would give back a bare "&". The ">" is escaped because "]]>" may not stand in XML
    // character data.
    EXPECT_NE(xml.bytes.find("<string>line&#13;\nnext&#13;last ]]&gt; &amp;amp;</string>"), std::string::npos) << xml.bytes;
    EXPECT_EQ(xml.bytes.find('\r'), std::string::npos);
    EXPECT_EQ(PropertyList::decode(xml.bytes).value, value);
    // A raw carriage return in a document is a line break, as XML has it.
    EXPECT_EQ(PropertyList::decode(xmlDocument("<string>a\r\nb\rc</string>")).value, Value("a\nb\nc"));
}

// XML cannot hold most control characters, U+FFFE, U+FFFF, invalid UTF-8 or NUL: libplist wrote
// such text raw into XML (breaking the file for other readers), truncated it in binary and cut it
// at a NUL. Since the settings file is always written back as XML, neither form writes or reads
// them, in values and keys alike.
TEST(PropertyList, TextThatXmlCannotHoldIsAnErrorInBothForms) {
    using namespace std::string_literals;
    // The third column says whether the text can be held. U+0085 counts as allowed, unlike the
    // controls below 0x20 other than tab, line feed and carriage return. "a\x01" "b" is two
    // literals because a hex escape takes in all hex digits after it, so "\x01b" would be the
    // single character 0x1b.
    const struct {
        const char* name;
        std::string text;
        bool holds;
    } cases[] = {
        {"tab, line feed, carriage return", "a\tb\nc\rd", true},
        {"two to four bytes", "\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80", true},
        {"C1 control", "\xc2\x85", true},
        {"control character", "a\x01" "b", false},
        {"bell", "Evil\aPhone", false},
        {"escape", "\x1b[0m", false},
        {"U+FFFE", "\xef\xbf\xbe", false},
        {"U+FFFF", "\xef\xbf\xbf", false},
        {"NUL", "a\0b"s, false},
        {"invalid byte", "a\xff", false},
        {"cut sequence", "a\xe2\x9c", false},
        {"overlong", "\xc0\xaf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each text is tried as an array element and then as a dictionary key, since a check made
        // for values alone would let a bad key through.
        for (const bool inKey : {false, true}) {
            const Value value = inKey ? Value(Dictionary{{c.text, Value(1)}}) : Value(Array{Value(c.text)});
            for (auto encode : {PropertyList::encodeXML, PropertyList::encodeBinary}) {
                const auto encoded = encode(value);
                // Both encoders must agree with the table, so a text is never accepted in binary
                // and refused in XML.
                EXPECT_EQ(encoded.ok(), c.holds) << encoded.error;
                if (encoded.ok()) {
                    EXPECT_EQ(PropertyList::decode(encoded.bytes).value, value);
                }
            }
        }
    }
}

// The same text arriving in a document: refused on reading, so that nothing loads that cannot be
// saved again.
TEST(PropertyList, DocumentsWithTextXmlCannotHoldAreRefusedOnReading) {
    using namespace std::string_literals;
    const std::string kRefused = "The property list holds a text with a character that a property list cannot hold.";
    // The marker's low half has to match the text: 0x53 is an ASCII string of three bytes, 0x61 a
    // UTF-16 string of one unit. The second case holds bytes that are valid UTF-8 for "é", yet
    // they are refused because this string type is limited to ASCII.
    const struct {
        const char* name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"binary ASCII string with a control character", binaryPlist({"\xa1\x01"s, "\x53" "a\x07" "b"s}), kRefused},
        {"binary ASCII string with a byte past 127", binaryPlist({"\xa1\x01"s, "\x52\xc3\xa9"s}), kRefused},
        {"binary UTF-16 lone high surrogate", binaryPlist({"\xa1\x01"s, "\x61\xd8\x00"s}), kRefused},
        {"binary UTF-16 lone low surrogate", binaryPlist({"\xa1\x01"s, "\x62\x00\x61\xdc\x00"s}), kRefused},
        {"binary UTF-16 U+FFFF", binaryPlist({"\xa1\x01"s, "\x61\xff\xff"s}), kRefused},
        {"binary key with a control character", binaryPlist({"\xd1\x01\x02"s, "\x51\x01"s, "\x09"s}), kRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = PropertyList::decode(c.bytes);
        EXPECT_EQ(decoded.error, c.error);
        EXPECT_TRUE(decoded.value.isNil());
    }
    // XML's own parser refuses what XML cannot hold, raw or as a reference.
    for (const std::string& text : {"a\xff"s, "a\xe2\x9c"s, "\xed\xa0\x80"s, "a\x01"s, "&#1;"s, "&#xFFFE;"s, "\xef\xbf\xbf"s}) {
        const auto decoded = PropertyList::decode(xmlDocument("<string>" + text + "</string>"));
        EXPECT_FALSE(decoded.ok()) << text;
        // What follows the prefix is not compared, so these cases do not depend on how the parser
        // words its complaint.
        EXPECT_EQ(decoded.error.rfind("The data is not a property list: ", 0), 0u) << decoded.error;
    }
    // A complete surrogate pair is joined: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
    // U+1F600, which is the four UTF-8 bytes expected here.
    EXPECT_EQ(PropertyList::decode(binaryPlist({"\x62\xd8\x3d\xde\x00"s})).value, Value("\xf0\x9f\x98\x80"));
}

TEST(PropertyList, ValuesWithoutPropertyListFormAreRefused) {
    // A minimal object type whose description is easy to find in the error text.
    struct Thing final : ValueObject {
        std::string description() const override { return "<thing>"; }
    };
    // A nil value has no property-list form either, even as the top value.
    EXPECT_FALSE(PropertyList::encodeXML(Value()).ok());
    const auto withObject = PropertyList::encodeXML(Value(Array{Value(std::make_shared<Thing>())}));
    EXPECT_FALSE(withObject.ok());
    // The error must carry the object's own description, so that whoever reads it can tell which
    // value stood in the way.
    EXPECT_NE(withObject.error.find("<thing>"), std::string::npos);
}

}  // namespace
}  // namespace morvala
