/*
 * Converts service records, held as dictionaries of typed data elements, into XML text and
 * compares the result with exact strings. Small builders wrap a value first as a data element and
 * then as an attribute, and two tables of cases feed those records to the converter: one expects
 * XML and an empty error, the other an error and empty XML. Single tests then cover the order of
 * attributes and two property lists from the agent's resources. Since the comparisons go down to
 * tabs and line ends, a change of layout in the converter shows up in nearly every case.
 */
#include <gtest/gtest.h>

#include "Platform/Linux/BlueZ/BlueZServiceRecordXml.h"
#include "tests/Support/AgentResources.h"

namespace morvala::lnx {
namespace {

// The type name is the single key and the payload its value, so element("uint8", 255) gives
// {"uint8": 255}. Calls nest: a sequence's payload is an Array of further elements built the same
// way.
Value element(const std::string& type, Value value) { return Value(Dictionary{{type, std::move(value)}}); }

// The ID is fixed at 0x0100 because attributeXml() writes the same ID into the expected text, and
// the messages for bad elements begin with "attribute 0x0100: ". Change one and the others must
// follow.
Value oneAttribute(Value dataElement) { return Value(Dictionary{{"0x0100", std::move(dataElement)}}); }

// Adds just the frame around one attribute. The body brings its own indentation, starting at two
// tabs, and its own final line end; without them the comparison fails although the element itself
// is right.
std::string attributeXml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<record>\n\t<attribute id=\"0x0100\">\n" + body + "\t</attribute>\n</record>\n";
}

// One row of the table of good elements. The name becomes the last part of the test's name, so it
// must be unique in the table and hold only letters, digits and underscores.
struct ElementCase {
    const char* name;
    Value dataElement;
    std::string xml;  // the attribute's body
    // GoogleTest finds this function through the argument's type and uses it to print the
    // parameter. Without it a failure would show the struct as raw bytes.
    friend void PrintTo(const ElementCase& c, std::ostream* os) { *os << c.name; }
};

class ElementTypes : public testing::TestWithParam<ElementCase> {};

TEST_P(ElementTypes, BecomeTheElementBluetoothdParses) {
    // The error is compared as well as the XML, so when the converter refuses an element the
    // failure shows its reason and not just a missing text.
    const ServiceRecordXml result = serviceRecordXml(oneAttribute(GetParam().dataElement));
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.xml, attributeXml(GetParam().xml));
}

// Unsigned numbers and short UUIDs come out in hexadecimal, padded to the width of their type:
// 0x111 as uint16 gives 0x0111, and 1 as uint64 gives sixteen digits. Signed numbers stay decimal.
// Text is escaped for XML, but a control character switches the whole string to hex: "a\tb"
// becomes 61 09 62. Each level of nesting adds one tab, and an empty sequence still gets an
// opening and a closing line.
INSTANTIATE_TEST_SUITE_P(
    ServiceRecordXml, ElementTypes,
    testing::Values(
        ElementCase{"uint8", element("uint8", 255), "\t\t<uint8 value=\"0xff\" />\n"},
        ElementCase{"uint16", element("uint16", 0x111), "\t\t<uint16 value=\"0x0111\" />\n"},
        ElementCase{"uint32", element("uint32", 0xFFFFFFFFLL), "\t\t<uint32 value=\"0xffffffff\" />\n"},
        ElementCase{"uint64", element("uint64", 1), "\t\t<uint64 value=\"0x0000000000000001\" />\n"},
        ElementCase{"int8", element("int8", -128), "\t\t<int8 value=\"-128\" />\n"},
        ElementCase{"int16", element("int16", 32767), "\t\t<int16 value=\"32767\" />\n"},
        ElementCase{"int32", element("int32", -1), "\t\t<int32 value=\"-1\" />\n"},
        ElementCase{"int64", element("int64", -9000000000LL), "\t\t<int64 value=\"-9000000000\" />\n"},
        ElementCase{"uuid16", element("uuid16", 0x1124), "\t\t<uuid value=\"0x1124\" />\n"},
        ElementCase{"uuid32", element("uuid32", 0x12345678), "\t\t<uuid value=\"0x12345678\" />\n"},
        ElementCase{"uuid128", element("uuid128", "00001124-0000-1000-8000-00805f9b34fb"),
                    "\t\t<uuid value=\"00001124-0000-1000-8000-00805f9b34fb\" />\n"},
        ElementCase{"string", element("string", "Tom & \"Jerry\" <1>"), "\t\t<text value=\"Tom &amp; &quot;Jerry&quot; &lt;1&gt;\" />\n"},
        ElementCase{"string_with_control_characters", element("string", "a\tb"), "\t\t<text encoding=\"hex\" value=\"610962\" />\n"},
        ElementCase{"url", element("url", "http://example.org/?a=1&b=2"), "\t\t<url value=\"http://example.org/?a=1&amp;b=2\" />\n"},
        ElementCase{"bytes", element("bytes", Data{0x05, 0x01, 0x00, 0xC0}), "\t\t<text encoding=\"hex\" value=\"050100c0\" />\n"},
        ElementCase{"bool", element("bool", true), "\t\t<boolean value=\"true\" />\n"},
        ElementCase{"sequence", element("sequence", Array{element("uuid16", 256), element("sequence", Array{element("bool", false)})}),
                    "\t\t<sequence>\n\t\t\t<uuid value=\"0x0100\" />\n\t\t\t<sequence>\n\t\t\t\t<boolean value=\"false\" />\n"
                    "\t\t\t</sequence>\n\t\t</sequence>\n"},
        ElementCase{"alternative", element("alternative", Array{element("uint8", 1)}),
                    "\t\t<alternate>\n\t\t\t<uint8 value=\"0x01\" />\n\t\t</alternate>\n"},
        ElementCase{"empty_sequence", element("sequence", Array{}), "\t\t<sequence>\n\t\t</sequence>\n"}),
    [](const testing::TestParamInfo<ElementCase>& param) { return std::string(param.param.name); });

// One row of the table of refused records. Here the field holds a whole record, not a data
// element, because some cases are wrong in the dictionary itself or in its attribute IDs. The
// error is the complete message, compared word for word.
struct BadCase {
    const char* name;
    Value record;
    std::string error;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class BadRecords : public testing::TestWithParam<BadCase> {};

// A refused record must give no XML at all. A caller can therefore rely on an empty text beside an
// error, even when the fault lies deep inside a sequence whose outer elements were fine.
TEST_P(BadRecords, AreRefusedWithWhatIsWrong) {
    const ServiceRecordXml result = serviceRecordXml(GetParam().record);
    EXPECT_EQ(result.error, GetParam().error);
    EXPECT_EQ(result.xml, "");
}

// Range cases lie one step past the limit: 256 for uint8, -129 for int8, 0x10000 for uuid16, which
// the message prints in decimal as 65536. IDs are compared as numbers, so "0x0100" and "0x100" are
// both 256 and count as the same attribute. Payloads are not converted: "17" is no integer and 1
// is no boolean. An error in a nested element names the attribute it belongs to, not the path down
// to it.
INSTANTIATE_TEST_SUITE_P(
    ServiceRecordXml, BadRecords,
    testing::Values(
        BadCase{"nil", Value(), "the record is not a dictionary of attributes"},
        BadCase{"empty", Value::dictionary(), "the record is not a dictionary of attributes"},
        BadCase{"array", Value(Array{element("uint8", 1)}), "the record is not a dictionary of attributes"},
        BadCase{"decimal_id", Value(Dictionary{{"256", element("uint8", 1)}}),
                "attribute ID '256' is not a hexadecimal number of up to four digits"},
        BadCase{"long_id", Value(Dictionary{{"0x10000", element("uint8", 1)}}),
                "attribute ID '0x10000' is not a hexadecimal number of up to four digits"},
        BadCase{"junk_id", Value(Dictionary{{"0x01zz", element("uint8", 1)}}),
                "attribute ID '0x01zz' is not a hexadecimal number of up to four digits"},
        BadCase{"same_id_twice", Value(Dictionary{{"0x0100", element("uint8", 1)}, {"0x100", element("uint8", 2)}}),
                "attribute ID '0x100' appears twice"},
        BadCase{"record_handle", Value(Dictionary{{"0x0000", element("uint32", 0x10000)}}),
                "the record handle (0x0000) is assigned when the record is published"},
        BadCase{"uint8_too_big", oneAttribute(element("uint8", 256)), "attribute 0x0100: uint8 value 256 is out of range"},
        BadCase{"uint16_negative", oneAttribute(element("uint16", -1)), "attribute 0x0100: uint16 value -1 is out of range"},
        BadCase{"int8_too_small", oneAttribute(element("int8", -129)), "attribute 0x0100: int8 value -129 is out of range"},
        BadCase{"uuid16_too_big", oneAttribute(element("uuid16", 0x10000)), "attribute 0x0100: uuid16 value 65536 is out of range"},
        BadCase{"integer_as_string", oneAttribute(element("uint16", "17")), "attribute 0x0100: uint16 needs an integer"},
        BadCase{"short_uuid128", oneAttribute(element("uuid128", "1124")),
                "attribute 0x0100: uuid128 needs a string xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"},
        BadCase{"bool_as_integer", oneAttribute(element("bool", 1)), "attribute 0x0100: bool needs a boolean"},
        BadCase{"bytes_as_string", oneAttribute(element("bytes", "0501")), "attribute 0x0100: bytes needs data"},
        BadCase{"url_with_newline", oneAttribute(element("url", "http://a\n")),
                "attribute 0x0100: url needs a string without control characters"},
        BadCase{"unknown_type", oneAttribute(element("float", 1.5)), "attribute 0x0100: unknown data element type 'float'"},
        BadCase{"two_entries", oneAttribute(Value(Dictionary{{"uint8", 1}, {"uint16", 2}})),
                "attribute 0x0100: a data element is a dictionary with one entry"},
        BadCase{"bad_element_deep_inside", oneAttribute(element("sequence", Array{element("sequence", Array{element("uint8", "x")})})),
                "attribute 0x0100: uint8 needs an integer"},
        BadCase{"sequence_of_no_array", oneAttribute(element("sequence", element("uint8", 1))),
                "attribute 0x0100: sequence needs an array"}),
    [](const testing::TestParamInfo<BadCase>& param) { return std::string(param.param.name); });

// The keys are chosen so that sorting them as text gives a different order: "0x0009", "0x000D",
// "0x1". By number they are 1, 9 and 13, and the expected output follows that, with each ID
// rewritten as four lower-case digits.
TEST(ServiceRecordXml, AttributesComeInAscendingIdOrderWhateverTheSpellingOfTheKeys) {
    const Value record(Dictionary{{"0x000D", element("uint8", 3)}, {"0x0009", element("uint8", 2)}, {"0x1", element("uint8", 1)}});
    const std::string xml = serviceRecordXml(record).xml;
    const auto first = xml.find("id=\"0x0001\"");
    const auto second = xml.find("id=\"0x0009\"");
    const auto third = xml.find("id=\"0x000d\"");
    // find() returns npos, the largest value of its type, for a missing text. A missing first or
    // second ID would make its own comparison or the next one fail, but a missing third would pass
    // as being last, hence the separate check at the end.
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(third, std::string::npos);
}

// The whole text is compared, so an edit to this resource, even of one number or of the service
// name, must be repeated in the expected string below.
TEST(ServiceRecordXml, ShippedPnPRecordConvertsWhole) {
    const ServiceRecordXml result = serviceRecordXml(test::agentResource("PnPInformationService.plist"));
    // Stops here on an error, so the failure shows the converter's message and not a long
    // difference against an empty text.
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.xml,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<record>\n"
              "\t<attribute id=\"0x0001\">\n\t\t<sequence>\n\t\t\t<uuid value=\"0x1200\" />\n\t\t</sequence>\n\t</attribute>\n"
              "\t<attribute id=\"0x0004\">\n\t\t<sequence>\n"
              "\t\t\t<sequence>\n\t\t\t\t<uuid value=\"0x0100\" />\n\t\t\t\t<uint16 value=\"0x0001\" />\n\t\t\t</sequence>\n"
              "\t\t\t<sequence>\n\t\t\t\t<uuid value=\"0x0001\" />\n\t\t\t</sequence>\n"
              "\t\t</sequence>\n\t</attribute>\n"
              "\t<attribute id=\"0x0005\">\n\t\t<sequence>\n\t\t\t<uuid value=\"0x1002\" />\n\t\t</sequence>\n\t</attribute>\n"
              "\t<attribute id=\"0x0006\">\n\t\t<sequence>\n\t\t\t<uint16 value=\"0x656e\" />\n\t\t\t<uint16 value=\"0x006a\" />\n"
              "\t\t\t<uint16 value=\"0x0100\" />\n\t\t</sequence>\n\t</attribute>\n"
              "\t<attribute id=\"0x0009\">\n\t\t<sequence>\n\t\t\t<sequence>\n\t\t\t\t<uuid value=\"0x1200\" />\n"
              "\t\t\t\t<uint16 value=\"0x0103\" />\n\t\t\t</sequence>\n\t\t</sequence>\n\t</attribute>\n"
              "\t<attribute id=\"0x0100\">\n\t\t<text value=\"Morvala PnP Information\" />\n\t</attribute>\n"
              "\t<attribute id=\"0x0200\">\n\t\t<uint16 value=\"0x0103\" />\n\t</attribute>\n"
              "\t<attribute id=\"0x0201\">\n\t\t<uint16 value=\"0x1209\" />\n\t</attribute>\n"
              "\t<attribute id=\"0x0202\">\n\t\t<uint16 value=\"0x0001\" />\n\t</attribute>\n"
              "\t<attribute id=\"0x0203\">\n\t\t<uint16 value=\"0x0100\" />\n\t</attribute>\n"
              "\t<attribute id=\"0x0204\">\n\t\t<boolean value=\"true\" />\n\t</attribute>\n"
              "\t<attribute id=\"0x0205\">\n\t\t<uint16 value=\"0x0002\" />\n\t</attribute>\n"
              "</record>\n");
}

// Checks fragments instead of the whole text, so other attributes of the record can change without
// touching this test. Each fragment spans neighbouring lines with their tabs, which ties a value
// to its place in the structure and not merely to its presence.
TEST(ServiceRecordXml, ShippedHIDRecordKeepsItsServiceClassPSMsAndDescriptor) {
    const ServiceRecordXml result = serviceRecordXml(test::agentResource("HIDService.plist"));
    ASSERT_EQ(result.error, "");
    const std::string& xml = result.xml;
    EXPECT_NE(xml.find("\t<attribute id=\"0x0001\">\n\t\t<sequence>\n\t\t\t<uuid value=\"0x1124\" />\n"), std::string::npos);
    EXPECT_NE(xml.find("<uuid value=\"0x0100\" />\n\t\t\t\t<uint16 value=\"0x0011\" />"), std::string::npos);
    // This pair sits one level deeper than the one before, with five tabs in place of four. The
    // extra tab is part of the check: the second PSM has to be inside a further nested sequence.
    EXPECT_NE(xml.find("<uuid value=\"0x0100\" />\n\t\t\t\t\t<uint16 value=\"0x0013\" />"), std::string::npos);
    // Class descriptor type 0x22 (report descriptor), then the descriptor bytes as an SDP text string.
    EXPECT_NE(xml.find("<uint8 value=\"0x22\" />\n\t\t\t\t<text encoding=\"hex\" value=\"05010906a1018501"), std::string::npos);
    EXPECT_NE(xml.find("\t<attribute id=\"0x0204\">\n\t\t<boolean value=\"true\" />\n"), std::string::npos);
    EXPECT_NE(xml.find("\t<attribute id=\"0x0202\">\n\t\t<uint8 value=\"0x40\" />\n"), std::string::npos);
}

}  // namespace
}  // namespace morvala::lnx
