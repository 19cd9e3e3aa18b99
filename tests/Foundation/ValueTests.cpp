/*
 * Pins down the rules by which a Value compares, converts, copies and prints. Numbers compare
 * across their types, containers compare by content and objects by identity. Containers are shared
 * between plain copies, so several tests change one Value and then look at another to see whether
 * the two were still connected.
 */
#include "Foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

TEST(Value, NumbersCompareByValueAcrossBooleanIntegerAndReal) {
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(false), Value(0.0));
    EXPECT_NE(Value(true), Value(2));
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_TRUE(Value(2.5).boolValue());
    EXPECT_EQ(Value(true).integerValue(), 1);
    EXPECT_EQ(Value(7).doubleValue(), 7.0);
}

// Otherwise a stored NaN would differ from itself at every merge and re-notify its observers.
TEST(Value, NotANumberEqualsNotANumber) {
    const double nan = std::nan("");
    EXPECT_EQ(Value(nan), Value(nan));
    // The sign bit of -nan sets it apart from nan, so a comparison of raw bytes would fail here
    // just as == on doubles would; the rule also reaches elements inside an array.
    EXPECT_EQ(Value(Array{Value(nan)}), Value(Array{Value(-nan)}));
    EXPECT_NE(Value(nan), Value(0));
    EXPECT_NE(Value(nan), Value(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(Value(Date{nan}), Value(Date{nan}));
    EXPECT_NE(Value(Date{nan}), Value(Date{0}));
}

TEST(Value, ValuesThatAreNotNumbersConvertLikeMessagesToNil) {
    EXPECT_FALSE(Value("yes").boolValue());
    EXPECT_EQ(Value::dictionary().integerValue(), 0);
    // Even a number is not formatted on request: 3 gives the empty string, not "3". Text comes
    // from description().
    EXPECT_EQ(Value(3).stringValue(), "");
    EXPECT_TRUE(Value().arrayValue().empty());
    EXPECT_TRUE(Value(1)["key"].isNil());
}

TEST(Value, CopiesShareTheirContainerUntilCopied) {
    Value a = Value::dictionary();
    // Plain copying shares the dictionary, so the set below is visible through a as well; only
    // copy() separates the two.
    Value shared = a;
    shared.set("k", "v");
    EXPECT_EQ(a["k"], Value("v"));
    EXPECT_TRUE(a.isSameContainer(shared));

    Value separate = a.copy();
    separate.set("k", "w");
    EXPECT_EQ(a["k"], Value("v"));
    EXPECT_FALSE(a.isSameContainer(separate));
}

TEST(Value, ShallowCopyKeepsInnerContainersSharedAndDeepCopyDoesNot) {
    Value inner = Value::dictionary();
    inner.set("x", 1);
    Value outer = Value::dictionary();
    outer.set("inner", inner);

    Value shallow = outer.copy();
    // copy() makes a new outer dictionary whose entries still refer to the same inner one, so a
    // change made through inner would show in shallow but not in deep.
    EXPECT_TRUE(shallow["inner"].isSameContainer(inner));
    Value deep = outer.deepCopy();
    EXPECT_FALSE(deep["inner"].isSameContainer(inner));
    EXPECT_EQ(deep, outer);
}

TEST(Value, EqualityIsDeep) {
    Value a(Array{Value(1), Value(Dictionary{{"k", Value("v")}})});
    // Holds true where a holds 1, so equality of the arrays depends on the numeric rule being
    // applied to each element.
    Value b(Array{Value(true), Value(Dictionary{{"k", Value("v")}})});
    EXPECT_EQ(a, b);
    b.mutableArray()[1].set("k", "w");
    EXPECT_NE(a, b);
}

TEST(Value, SettingNilRemovesTheKey) {
    Value d(Dictionary{{"k", Value(1)}});
    d.set("k", Value());
    EXPECT_FALSE(d.contains("k"));
}

TEST(Value, DescriptionUsesTheOldStylePropertyListForm) {
    // Strings inside a container are quoted where they contain a space, so Name stays bare while
    // "My Phone" and "a b" do not. A string on its own, as in "bare text" below, gets no quotes
    // despite its space.
    Value d(Dictionary{{"Name", Value("My Phone")}, {"count", Value(2)}, {"list", Value(Array{Value(1), Value("a b")})}});
    EXPECT_EQ(d.description(),
              "{\n"
              "    Name = \"My Phone\";\n"
              "    count = 2;\n"
              "    list = (\n"
              "        1,\n"
              "        \"a b\"\n"
              "    );\n"
              "}");
    EXPECT_EQ(Value("bare text").description(), "bare text");
    EXPECT_EQ(Value(0.5).description(), "0.5");
    EXPECT_EQ(Value(true).description(), "1");
    // Each byte prints as two hex digits, so 0x01 keeps its leading zero.
    EXPECT_EQ(Value(Data{0xA1, 0x01}).description(), "{length = 2, bytes = 0xa101}");
}

struct Token final : ValueObject {
    explicit Token(std::string n) : name(std::move(n)) {}
    std::string description() const override { return "<" + name + ">"; }
    std::string name;
};

TEST(Value, CarriesObjectsByIdentity) {
    auto token = std::make_shared<Token>("a");
    Value v(token);
    EXPECT_EQ(v.object<Token>(), token);
    // The static type of the pointer plays no part: a base pointer to the same token is equal,
    // while a second token with the same name is not.
    EXPECT_EQ(v, Value(std::static_pointer_cast<ValueObject>(token)));
    EXPECT_NE(v, Value(std::make_shared<Token>("a")));
    EXPECT_EQ(Value(Array{v}).description(), "(\n    <a>\n)");
}

}  // namespace
}  // namespace morvala
