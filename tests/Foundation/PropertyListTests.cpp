#include "Foundation/PropertyList.h"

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

// A binary property list of the given objects (one-byte offsets and references), the first one
// at the top.
std::string binaryPlist(const std::vector<std::string>& objects) {
    std::string bytes = "bplist00";
    std::string offsets;
    for (const auto& object : objects) {
        offsets += static_cast<char>(bytes.size());
        bytes += object;
    }
    const auto tableOffset = static_cast<char>(bytes.size());
    std::string trailer(32, '\0');
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    trailer[15] = static_cast<char>(objects.size());
    trailer[31] = tableOffset;
    return bytes + offsets + trailer;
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

// A binary document may refer to one object from several places. libplist copies a collection
// out once per reference, so a chain of arrays that each hold the next one twice would grow to
// 2^40 values from a few hundred bytes.
TEST(PropertyList, ACollectionReachedFromSeveralPlacesIsAnErrorNotAnExplosion) {
    using namespace std::string_literals;
    std::vector<std::string> chain;
    for (char next = 1; next < 40; ++next) chain.push_back("\xa2"s + next + next);
    chain.push_back("\xa0"s);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"doubling chain", binaryPlist(chain)},
        {"array in two places", binaryPlist({"\xa2\x01\x01"s, "\xa1\x02"s, "\x09"s})},
        {"dictionary in two places", binaryPlist({"\xa2\x01\x01"s, "\xd1\x02\x03"s, "\x51\x61"s, "\x09"s})},
        {"array that holds itself", binaryPlist({"\xa1\x00"s})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = PropertyList::decode(c.bytes);
        EXPECT_FALSE(decoded.ok());
        EXPECT_TRUE(decoded.value.isNil());
    }
    // Writers share plain values and empty collections; those read as usual.
    EXPECT_EQ(PropertyList::decode(binaryPlist({"\xa3\x01\x01\x02"s, "\x09"s, "\xa0"s})).value,
              Value(Array{Value(true), Value(true), Value::array()}));
    EXPECT_EQ(PropertyList::decode(binaryPlist({"\xa2\x01\x01"s, "\xa0"s})).value, Value(Array{Value::array(), Value::array()}));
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
