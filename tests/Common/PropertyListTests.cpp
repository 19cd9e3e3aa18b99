/*
 * Encodes values as XML and binary property lists and decodes them again, expecting equal values
 * from both forms. A sample with nested containers and scalars feeds both encoders and is built
 * anew for the comparison. Further tests pin the XML header and require that bad bytes or
 * unsupported values end in an error instead of a partial result.
 */
#include "Common/PropertyList.h"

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
    // 2^40 is 1099511627776, too large for 32 bits.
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
        // The type is asked for directly, so a Boolean that came back as the number 1 is caught
        // however Value compares the two.
        EXPECT_EQ(decoded.value["EnableSoundEffects"].type(), Value::Type::kBoolean);
    }
}

TEST(PropertyList, XmlIsAnApplePropertyListDocument) {
    const auto encoded = PropertyList::encodeXML(Value(Dictionary{{"DisableHIDSimulation", Value(false)}}));
    ASSERT_TRUE(encoded.ok());
    // With position 0, rfind can match only at the very start, so nothing may precede the
    // declaration.
    EXPECT_EQ(encoded.bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(encoded.bytes.find("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""), std::string::npos);
    EXPECT_NE(encoded.bytes.find("<key>DisableHIDSimulation</key>"), std::string::npos);
    EXPECT_NE(encoded.bytes.find("<false/>"), std::string::npos);
}

TEST(PropertyList, UndecodableBytesGiveAnErrorAndNoValue) {
    // The last case passes its length explicitly: it contains zero bytes, and construction from a
    // plain literal would stop at the first one.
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

TEST(PropertyList, ValuesWithoutPropertyListFormAreRefused) {
    struct Thing final : ValueObject {
        std::string description() const override { return "<thing>"; }
    };
    EXPECT_FALSE(PropertyList::encodeXML(Value()).ok());
    // The object sits inside an array, so the encoder has to refuse unsupported elements as well
    // as an unsupported root.
    const auto withObject = PropertyList::encodeXML(Value(Array{Value(std::make_shared<Thing>())}));
    EXPECT_FALSE(withObject.ok());
    EXPECT_NE(withObject.error.find("<thing>"), std::string::npos);
}

}  // namespace
}  // namespace morvala
