#include "Foundation/Utf16.h"

#include <gtest/gtest.h>

namespace morvala {
namespace {

TEST(Utf16, CountsAndConvertsUnitsIncludingSurrogatePairs) {
    EXPECT_EQ(Utf16::length("aB"), 2u);
    EXPECT_EQ(Utf16::length("\xe2\x80\x94"), 1u);        // em dash
    EXPECT_EQ(Utf16::length("\xf0\x9f\x98\x80"), 2u);    // U+1F600
    EXPECT_EQ(Utf16::fromUtf8("\xf0\x9f\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16::toUtf8(std::u16string{0xD83D, 0xDE00}), "\xf0\x9f\x98\x80");
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
    EXPECT_EQ(Utf16::fromUtf8("a\xff" "b"), (std::u16string{'a', 0xFFFD, 'b'}));
    EXPECT_EQ(Utf16::fromUtf8("\xe2\x80"), (std::u16string{0xFFFD}));
    EXPECT_EQ(Utf16::fromUtf8("\xc0\xaf"), (std::u16string{0xFFFD}));  // overlong '/'
    EXPECT_EQ(Utf16::toUtf8(std::u16string{0xD83D}), "\xef\xbf\xbd");  // lone high surrogate
}

}  // namespace
}  // namespace morvala
