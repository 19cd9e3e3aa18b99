// Hostile documents: deep, shared, declaring entities, growing on writing. Each is refused on
// reading with the limit it passes, and a write never makes what reading refuses.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/PropertyList.h"
#include "Foundation/PropertyListLimits.h"
#include "tests/Foundation/PropertyListDocuments.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using namespace std::string_literals;
using test::bigEndian;
using test::binaryPlist;
using test::marker;
using test::nestedBinary;
using test::nestedXml;

const std::string kTooDeep = "The property list is nested deeper than 512 levels.";
const std::string kTooMuchMemory = "The property list would take more than 8 MiB of memory.";
const std::string kXmlTooLarge = "The property list's XML form would be larger than 4 MiB.";

void expectRefused(const std::string& bytes, const std::string& error) {
    const auto decoded = PropertyList::decode(bytes);
    EXPECT_EQ(decoded.error, error);
    EXPECT_TRUE(decoded.value.isNil());
}

// Refused by the budget, whichever of its two limits comes first.
void expectOverBudget(const std::string& bytes) {
    const auto decoded = PropertyList::decode(bytes);
    EXPECT_TRUE(decoded.error == kTooMuchMemory || decoded.error == kXmlTooLarge) << decoded.error;
    EXPECT_TRUE(decoded.value.isNil());
}

// Each level cost stack in libplist and in the conversion; a settings file 26,000 levels deep
// overflowed it at start-up. Markup around the nesting is read by the XML parser, not scanned:
// the scan that ended a document type at a quoted ">" then took "<!--" for a comment and missed
// 200,000 levels behind it (a 3 MB file that crashed both programs at every start).
TEST(PropertyListLimits, DocumentsNestedDeeperThanTheLimitAreRefusedWhateverMarkupSurroundsThem) {
    const std::string prologues[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"a>b\"><!--x-->",
        "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"x><!--\">",
        "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"x>\"><!--",  // the comment never closes: not well-formed
        "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"x>\">",
        "<?xml version=\"1.0\"?><?pi \"quoted > inside\"?><!DOCTYPE plist SYSTEM 'x>'>",
        "<?xml version=\"1.0\"?><!DOCTYPE plist [ <!ELEMENT plist ANY> <!-- > --> ]>",
    };
    for (const std::size_t levels : {std::size_t{513}, std::size_t{26000}, std::size_t{200000}}) {
        SCOPED_TRACE(levels);
        expectRefused(nestedBinary(levels), kTooDeep);
        for (const auto& prologue : prologues) {
            SCOPED_TRACE(prologue);
            const auto decoded = PropertyList::decode(nestedXml(levels, prologue));
            EXPECT_FALSE(decoded.ok());
            if (prologue.find("<!--", prologue.size() - 4) == std::string::npos) {
                EXPECT_EQ(decoded.error, kTooDeep);
            }
        }
    }
    for (const std::string& bytes : {nestedBinary(512), nestedXml(512), nestedXml(512, prologues[4])}) {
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
    EXPECT_EQ(PropertyList::decode(commented + "--><![CDATA[<array><array>]]></array></plist>").value, Value::array());
    EXPECT_EQ(PropertyList::decode(commented + "--></array></plist>").value, Value::array());
}

// A binary document may refer to one object from several places; other writers share equal
// dictionaries and plain values. Each reference is made and counted on its own, so one 32 KiB
// string referred to 32,568 times (a 64 KiB request that kept the agent busy 17.7 s at 6.3 GB)
// is refused once it passes the budget, at once.
TEST(PropertyListLimits, SharedObjectsCountOncePerReference) {
    const Value dictionary(Dictionary{{"a", Value(true)}});
    EXPECT_EQ(PropertyList::decode(binaryPlist({"\xa2\x01\x01"s, "\xd1\x02\x03"s, "\x51\x61"s, "\x09"s})).value,
              Value(Array{dictionary, dictionary}));
    const auto copies = PropertyList::decode(binaryPlist({"\xa2\x01\x01"s, "\xa1\x02"s, "\x09"s}));
    EXPECT_EQ(copies.value, Value(Array{Value(Array{Value(true)}), Value(Array{Value(true)})}));
    EXPECT_FALSE(copies.value.at(0).isSameContainer(copies.value.at(1))) << "each reference is a container of its own";

    // A chain of arrays that each hold the next one twice: 2^(levels+1) - 1 values.
    const auto chain = [](char levels) {
        std::vector<std::string> objects;
        for (char next = 1; next <= levels; ++next) objects.push_back("\xa2"s + next + next);
        objects.push_back("\x09"s);
        return binaryPlist(objects);
    };
    EXPECT_TRUE(PropertyList::decode(chain(14)).ok()) << "32767 values from 15 objects";
    const auto flat = PropertyList::decode(PropertyList::encodeBinary(Value(Array(60000, Value(7)))).bytes);
    ASSERT_TRUE(flat.ok()) << flat.error;
    EXPECT_EQ(flat.value.count(), 60000u);

    // One 32 KiB string and an array that refers to it 32,568 times, references of two bytes.
    const std::string text(32 * 1024, 'x');
    const std::string sharedString = marker(0xA, 32568) + [] {
        std::string references;
        for (int i = 0; i < 32568; ++i) references += bigEndian(1, 2);
        return references;
    }();
    const auto start = std::chrono::steady_clock::now();
    expectOverBudget(binaryPlist({sharedString, marker(0x5, text.size()) + text}, 2));
    const auto spent = std::chrono::steady_clock::now() - start;
    RecordProperty("shared_string_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()));

    expectOverBudget(chain(16));
    expectOverBudget(chain(40));
    expectRefused(binaryPlist({"\xa1\x00"s}), "The property list holds a collection that contains itself.");
    expectRefused(binaryPlist({"\xa1\x01"s, "\xa1\x00"s}), "The property list holds a collection that contains itself.");
}

// The programs wrote settings files they then refused: a 2.8 KB binary file holding a 500-level
// array referred to 128 times became 33 MB of XML on the first write. What reading makes is
// counted as the XML it writes, so such a file is refused on reading, and a write never makes
// what reading refuses.
TEST(PropertyListLimits, DocumentsWhoseXmlFormPassesTheFileLimitAreRefusedOnReading) {
    std::vector<std::string> objects{marker(0xA, 128)};
    for (int i = 0; i < 128; ++i) objects[0] += bigEndian(1, 2);
    for (int level = 1; level < 500; ++level) objects.push_back("\xa1"s + bigEndian(static_cast<std::uint64_t>(level + 1), 2));
    objects.push_back("\x09"s);
    const std::string bytes = binaryPlist(objects, 2);
    EXPECT_LT(bytes.size(), 3000u);
    expectRefused(bytes, kXmlTooLarge);

    // One copy of the nesting reads, and writes back in both forms.
    objects[0] = "\xa1"s + bigEndian(1, 2);
    const auto once = PropertyList::decode(binaryPlist(objects, 2));
    ASSERT_TRUE(once.ok()) << once.error;
    for (auto encode : {PropertyList::encodeXML, PropertyList::encodeBinary}) {
        const auto written = encode(once.value);
        ASSERT_TRUE(written.ok()) << written.error;
        EXPECT_LE(written.bytes.size(), PropertyList::kMaxDocumentSize);
        EXPECT_EQ(PropertyList::decode(written.bytes).value, once.value);
    }
}

// Whatever a write makes, reading takes: values past a limit are refused by the writer, with the
// reader's own words, and values just within one write and read back.
TEST(PropertyListLimits, WritesStayWithinWhatReadingTakes) {
    Value deep = Value(true);
    for (int i = 0; i < 513; ++i) deep = Value(Array{deep});
    for (auto encode : {PropertyList::encodeXML, PropertyList::encodeBinary}) EXPECT_EQ(encode(deep).error, kTooDeep);

    Value itself = Value::array();
    itself.append(itself);
    EXPECT_EQ(PropertyList::encodeXML(itself).error, kTooDeep);
    itself.mutableArray().clear();  // lets the container go

    const std::string big(PropertyList::kMaxDocumentSize, 'x');
    for (auto encode : {PropertyList::encodeXML, PropertyList::encodeBinary}) {
        EXPECT_EQ(encode(Value(big)).error, kXmlTooLarge);
        EXPECT_EQ(encode(Value(Array(200000, Value(true)))).error, kTooMuchMemory);
    }
    // Escaping counts: 1 MiB of "&" is 5 MiB of XML.
    EXPECT_EQ(PropertyList::encodeXML(Value(std::string(1024 * 1024, '&'))).error, kXmlTooLarge);

    const Value fits(std::string(PropertyList::kMaxDocumentSize - 512, 'x'));
    for (auto encode : {PropertyList::encodeXML, PropertyList::encodeBinary}) {
        const auto written = encode(fits);
        ASSERT_TRUE(written.ok()) << written.error;
        EXPECT_EQ(PropertyList::decode(written.bytes).value, fits);
    }
}

// A document type may declare entities that expand a few bytes into gigabytes; none is taken.
TEST(PropertyListLimits, EntityDeclarationsAndReferencesAreRefused) {
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><plist><string>&c;&c;&c;</string></plist>";
    expectRefused(laughs, "The property list declares entities.");
    expectRefused("<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"file:///etc/passwd\"><plist><string>&x;</string></plist>",
                  "The property list refers to an undeclared entity.");
    expectRefused("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><plist><string>&x;</string></plist>",
                  "The property list declares entities.");
    // The five predefined ones and character references are text.
    EXPECT_EQ(PropertyList::decode("<plist><string>&lt;&amp;&gt;&quot;&apos;&#x41;&#66;</string></plist>").value, Value("<&>\"'AB"));
}

// The shape of a property list: one value, keys before values, no stray text or elements.
TEST(PropertyListLimits, MalformedShapesAreRefused) {
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"<plist></plist>", "The property list holds no value."},
        {"<plist><true/><false/></plist>", "The property list holds more than one top value."},
        {"<plist><dict><true/></dict></plist>", "The property list holds a value without a key in a dictionary."},
        {"<plist><dict><key>a</key></dict></plist>", "The property list holds a key without a value in a dictionary."},
        {"<plist><dict><key>a</key><key>b</key></dict></plist>", "The property list holds a key outside a dictionary's keys."},
        {"<plist><array><key>a</key></array></plist>", "The property list holds a key outside a dictionary's keys."},
        {"<plist><string><true/></string></plist>", "The property list holds an element inside a plain value."},
        {"<plist><set/></plist>", "The property list holds an element <set> of no property-list type."},
        {"<plist><plist><true/></plist></plist>", "The property list holds a <plist> element inside another."},
        {"<plist><true>x</true></plist>", "The property list holds a value that could not be read."},
        {"<plist><data>A</data></plist>", "The property list holds a value that could not be read."},
        {"<plist><data>AA=A</data></plist>", "The property list holds a value that could not be read."},
        {"<plist><integer>12a</integer></plist>", "The property list holds an integer that could not be read."},
        {"<plist><integer></integer></plist>", "The property list holds an integer that could not be read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        expectRefused(c.body, c.error);
    }
    EXPECT_EQ(PropertyList::decode("<plist><data> AAEC\n/w== </data></plist>").value, Value(Data{0, 1, 2, 0xFF}));
    // Text between the elements is no value, as other readers have it.
    EXPECT_EQ(PropertyList::decode("<plist>x<array>y<true/>z</array></plist>").value, Value(Array{Value(true)}));
    EXPECT_EQ(PropertyList::decode("<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>").value,
              Value(Dictionary{{"a", Value(2)}}));
    expectRefused(std::string(PropertyList::kMaxDocumentSize + 1, ' '), "The data is larger than 4 MiB.");
    // Binary objects of no property-list value: null, fill, a set, a UID, a dictionary key that
    // is a number.
    for (const std::string& object : {"\x00"s, "\x0f"s, "\xc1\x01"s, "\x80\x01"s}) {
        expectRefused(binaryPlist({"\xa1\x01"s, object}), "The property list holds an object of an unsupported type.");
    }
    expectRefused(binaryPlist({"\xd1\x01\x01"s, "\x10\x01"s}), "The property list holds a dictionary key that is no text.");
}

}  // namespace
}  // namespace morvala
