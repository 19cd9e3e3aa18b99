/*
 * Checks the conversion between UTF-8 text and UTF-16 code units, and the filtering of text for
 * display, with well-formed, malformed and unprintable input spelled out byte by byte.
 */
#include "Foundation/Utf16.h"

#include <gtest/gtest.h>

namespace morvala {
namespace {

TEST(Utf16, CountsAndConvertsUnitsIncludingSurrogatePairs) {
    EXPECT_EQ(Utf16::length("aB"), 2u);
    EXPECT_EQ(Utf16::length("\xe2\x80\x94"), 1u);        // em dash
    // Code points above U+FFFF take two units: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits
    // 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
    EXPECT_EQ(Utf16::length("\xf0\x9f\x98\x80"), 2u);    // U+1F600
    EXPECT_EQ(Utf16::fromUtf8("\xf0\x9f\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16::toUtf8(std::u16string{0xD83D, 0xDE00}), "\xf0\x9f\x98\x80");
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
    // The literal is split because a hex escape swallows every hex digit after it, and b is one.
    EXPECT_EQ(Utf16::fromUtf8("a\xff" "b"), (std::u16string{'a', 0xFFFD, 'b'}));
    // Replacement goes by sequence, not by byte: these two bytes, like the two below, give a
    // single U+FFFD.
    EXPECT_EQ(Utf16::fromUtf8("\xe2\x80"), (std::u16string{0xFFFD}));
    EXPECT_EQ(Utf16::fromUtf8("\xc0\xaf"), (std::u16string{0xFFFD}));  // overlong '/'
    EXPECT_EQ(Utf16::toUtf8(std::u16string{0xD83D}), "\xef\xbf\xbd");  // lone high surrogate
}

// A remote name is whatever the host sends; what comes out can be shown and stored.
TEST(Utf16, PrintableTextReplacesWhatCannotBeShownOrStored) {
    const std::string r = "\xef\xbf\xbd";  // U+FFFD
    const struct {
        const char* what;
        // A std::string with an explicit length can hold the NUL case, which a plain C string
        // would cut short.
        std::string in;
        std::string out;
    } kCases[] = {
        {"plain text stays", "Pixel 7", "Pixel 7"},
        {"letters beyond ASCII stay", "Jos\xc3\xa9s Handy \xf0\x9f\x93\xb1", "Jos\xc3\xa9s Handy \xf0\x9f\x93\xb1"},
        {"bell", "Evil\aPhone", "Evil" + r + "Phone"},
        {"line breaks and tabs", "a\nb\rc\td", "a" + r + "b" + r + "c" + r + "d"},
        {"NUL", std::string("a\0b", 3), "a" + r + "b"},
        {"DEL and C1", "a\x7f" "b\xc2\x85" "c", "a" + r + "b" + r + "c"},
        {"invalid byte", "a\xff" "b", "a" + r + "b"},
        {"cut-off sequence", "a\xe2\x80", "a" + r},
        {"overlong", "\xc0\xaf", r},
        {"encoded surrogate", "\xed\xa0\x80", r},
        {"noncharacters XML cannot hold", "\xef\xbf\xbe\xef\xbf\xbf", r + r},
    };
    for (const auto& c : kCases) EXPECT_EQ(Utf16::printable(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace morvala
