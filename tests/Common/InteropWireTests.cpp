// The message port's own encoding: values come back equal, and what is not one whole value in
// it is refused without building more than the input holds.
#include "Common/InteropWire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

// Puts the header 'M', 'V', 'K', 0x01 in front, so a case lists just what follows it. Taking ints
// lets characters and numbers mix in one list; each is cut to one byte.
Data bytesOf(std::initializer_list<int> bytes) {
    Data out{'M', 'V', 'K', 0x01};
    for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

TEST(InteropWire, EveryKindOfValueComesBackEqual) {
    Value request = Value::dictionary();
    request.set("command", "connect");
    request.set("device", "00-11-22-33-44-55");
    request.set("flag", Value(true));
    request.set("off", Value(false));
    request.set("count", Value(-1234567890123LL));
    request.set("largest", Value(std::numeric_limits<long long>::max()));
    request.set("ratio", Value(-0.0));
    request.set("when", Value(Date{-63113904000.5}));
    request.set("bytes", Value(Data{0x00, 0xFF, 0x10}));
    request.set("empty", Value(""));
    // Holds a two-byte and a four-byte UTF-8 sequence, so lengths counted in characters instead of
    // bytes would show up as a mismatch.
    request.set("text", Value("Jos\xc3\xa9 \xf0\x9f\x93\xb1"));
    request.set("list", Value(Array{Value(1), Value("two"), Value::array(), Value::dictionary()}));
    request.set("nested", Value(Dictionary{{"inner", Value(Array{Value(Dictionary{{"deep", Value(3.5)}})})}}));
    for (const Value& value : {request, Value(7), Value("alone"), Value::array()}) {
        const auto encoded = InteropWire::encode(value);
        ASSERT_TRUE(encoded);
        EXPECT_TRUE(InteropWire::isWire(*encoded));
        const auto decoded = InteropWire::decode(*encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, value);
    }
    // Checked by sign bit because -0.0 == 0.0: a lost sign would pass the equality check above.
    const auto negativeZero = InteropWire::decode(*InteropWire::encode(Value(-0.0)));
    EXPECT_TRUE(std::signbit(negativeZero->doubleValue())) << "-0.0 stays -0.0";
}

TEST(InteropWire, WhatHasNoFormHereIsNotEncoded) {
    EXPECT_FALSE(InteropWire::encode(Value()));
    // The chain hangs from deep only because copies of a Value share one array: appending through
    // inner also changes what deep holds. The loop ends with kMaxDepth + 1 arrays inside each
    // other, one more than the limit.
    Value deep = Value::array();
    Value inner = deep;
    for (std::size_t i = 0; i < InteropWire::kMaxDepth; ++i) {
        Value next = Value::array();
        inner.append(next);
        inner = next;
    }
    EXPECT_FALSE(InteropWire::encode(deep)) << "nested past the limit";
}

TEST(InteropWire, MalformedInputIsRefused) {
    // Lengths and counts take four bytes, low byte first: 10, 0, 0, 0 claims ten bytes where one
    // follows. Apart from "no magic", the cases carry a valid header, so the refusal has to come
    // from the body. ED A0 80 would be U+D800, and C0 cannot occur in UTF-8.
    const struct {
        const char* what;
        Data bytes;
    } kCases[] = {
        {"no magic", Data{'<', '?', 'x', 'm', 'l'}},
        {"magic alone", bytesOf({})},
        {"unknown tag", bytesOf({0x7F})},
        {"cut-off integer", bytesOf({0x03, 1, 2, 3})},
        {"string longer than the rest", bytesOf({0x06, 10, 0, 0, 0, 'a'})},
        {"invalid UTF-8", bytesOf({0x06, 1, 0, 0, 0, 0xFF})},
        {"encoded surrogate", bytesOf({0x06, 3, 0, 0, 0, 0xED, 0xA0, 0x80})},
        {"count past the rest", bytesOf({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
        {"array one element short", bytesOf({0x08, 2, 0, 0, 0, 0x01})},
        {"a key twice", bytesOf({0x09, 2, 0, 0, 0, 1, 0, 0, 0, 'k', 0x01, 1, 0, 0, 0, 'k', 0x02})},
        {"bytes after the value", bytesOf({0x01, 0x01})},
        {"invalid key", bytesOf({0x09, 1, 0, 0, 0, 1, 0, 0, 0, 0xC0, 0x01})},
    };
    for (const auto& c : kCases) EXPECT_FALSE(InteropWire::decode(c.bytes)) << c.what;
}

// Nesting is walked without recursion and stops at the limit, however deep the input claims.
TEST(InteropWire, DeepNestingIsRefusedWithoutRecursion) {
    for (std::size_t levels : {InteropWire::kMaxDepth, InteropWire::kMaxDepth + 1, std::size_t{60000}}) {
        Data bytes = bytesOf({});
        // Five bytes open an array of one element, so the next group lands inside it.
        for (std::size_t i = 0; i < levels; ++i) bytes.insert(bytes.end(), {0x08, 1, 0, 0, 0});
        // Completes the innermost array. The input is then whole at any depth, and depth alone can
        // cause the refusal.
        bytes.push_back(0x01);
        const auto decoded = InteropWire::decode(bytes);
        EXPECT_EQ(decoded.has_value(), levels <= InteropWire::kMaxDepth) << levels;
    }
}

}  // namespace
}  // namespace morvala
