#include <gtest/gtest.h>

#include <cstdio>

#include "Agent/KeyLayoutSearch.h"
#include "Platform/Linux/X11/XkbKeyLayout.h"

namespace morvala {
namespace {

class XkbLayouts : public ::testing::Test {
protected:
    Data layout(const std::string& name, const std::string& variant = {}) {
        lnx::XkbKeymap keymap = lnx::compileKeymap(context.get(), name, variant);
        EXPECT_TRUE(keymap) << name;
        return keymap ? lnx::keyLayoutDataFromKeymap(keymap.get(), 0) : Data{};
    }
    static std::string find(const Data& data, char16_t c) {
        const auto m = findKeyForCharacter(data.data(), data.size(), c);
        if (!m) return "none";
        char text[32];
        std::snprintf(text, sizeof text, "%02x/%x", m->keyCode, m->combination);
        return text;
    }

    lnx::XkbContext context{xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES)};
};

// Mac key codes of the US keyboard: unshifted and shifted character of each key.
struct UsKey {
    std::uint16_t mac;
    char plain;
    char shifted;
};
constexpr UsKey kUsKeys[] = {
    {0x32, '`', '~'}, {0x12, '1', '!'}, {0x13, '2', '@'}, {0x14, '3', '#'}, {0x15, '4', '$'}, {0x17, '5', '%'},
    {0x16, '6', '^'}, {0x1A, '7', '&'}, {0x1C, '8', 0},   {0x19, '9', '('}, {0x1D, '0', ')'}, {0x1B, '-', '_'},
    {0x18, '=', 0},   {0x0C, 'q', 'Q'}, {0x0D, 'w', 'W'}, {0x0E, 'e', 'E'}, {0x0F, 'r', 'R'}, {0x11, 't', 'T'},
    {0x10, 'y', 'Y'}, {0x20, 'u', 'U'}, {0x22, 'i', 'I'}, {0x1F, 'o', 'O'}, {0x23, 'p', 'P'}, {0x21, '[', '{'},
    {0x1E, ']', '}'}, {0x2A, '\\', '|'}, {0x00, 'a', 'A'}, {0x01, 's', 'S'}, {0x02, 'd', 'D'}, {0x03, 'f', 'F'},
    {0x05, 'g', 'G'}, {0x04, 'h', 'H'}, {0x26, 'j', 'J'}, {0x28, 'k', 'K'}, {0x25, 'l', 'L'}, {0x29, ';', ':'},
    {0x27, '\'', '"'}, {0x06, 'z', 'Z'}, {0x07, 'x', 'X'}, {0x08, 'c', 'C'}, {0x09, 'v', 'V'}, {0x0B, 'b', 'B'},
    {0x2D, 'n', 'N'}, {0x2E, 'm', 'M'}, {0x2B, ',', '<'}, {0x2F, '.', '>'}, {0x2C, '/', '?'}, {0x31, ' ', 0},
};

TEST_F(XkbLayouts, EveryPrintableAsciiCharacterHasItsKeyOnUs) {
    const Data us = layout("us");
    std::map<char, std::string> expected;
    char text[16];
    for (const UsKey& k : kUsKeys) {
        std::snprintf(text, sizeof text, "%02x/0", k.mac);
        expected[k.plain] = text;
        if (!k.shifted) continue;
        std::snprintf(text, sizeof text, "%02x/2", k.mac);
        expected[k.shifted] = text;
    }
    // The table without modifiers comes first: the keypad gives these without Shift. The extra
    // ISO key of pc keymaps, with its lower key code, is not used for what the layout has elsewhere.
    expected['*'] = "43/0";
    expected['+'] = "45/0";
    for (char c = 0x20; c < 0x7F; ++c) {
        ASSERT_TRUE(expected.count(c)) << c;
        EXPECT_EQ(find(us, static_cast<char16_t>(c)), expected[c]) << c;
    }
    EXPECT_EQ(find(us, u'\r'), "24/0");
    EXPECT_EQ(find(us, u'\t'), "30/0");
    EXPECT_EQ(find(us, u'\u00e9'), "none");
}

TEST_F(XkbLayouts, RealLayoutsPutCharactersWhereTheirKeyboardsHaveThem) {
    struct Case {
        const char* layout;
        const char* variant;
        char16_t c;
        const char* expected;
    };
    const Case cases[] = {
        {"de", "", u'z', "10/0"},           // on the Y key
        {"de", "", u'y', "06/0"},
        {"de", "", u'@', "0c/40"},          // AltGr+Q: right Option
        {"de", "", u'<', "0a/0"},           // only the ISO key has it here
        {"de", "", u'|', "0a/40"},
        {"fr", "", u'>', "0a/2"},
        {"de", "", u'\u00df', "1b/0"},      // ß where the US minus is
        {"de", "", u'\u00e9', "none"},      // only through a dead key
        {"de", "nodeadkeys", u'`', "18/2"},  // without dead keys the grave is a character
        {"fr", "", u'a', "0c/0"},
        {"fr", "", u'1', "12/2"},
        {"fr", "", u'\u00e9', "13/0"},
        {"fr", "", u'A', "0c/2"},           // Shift comes before Caps Lock
        {"ru", "", u'\u0444', "00/0"},      // ф
        {"ru", "", u'\u042f', "06/2"},      // Я
        {"ru", "", u'c', "none"},
        {"ru", "", u'.', "2c/0"},           // the Russian period sits on the slash key
    };
    for (const Case& c : cases) EXPECT_EQ(find(layout(c.layout, c.variant), c.c), c.expected) << c.layout << " " << int(c.c);
}

TEST_F(XkbLayouts, ControlGivesControlCharactersAndEveryCombinationHasATable) {
    const Data us = layout("us");
    EXPECT_EQ(find(us, 0x01), "00/10");  // Control-A
    EXPECT_EQ(find(us, 0x0A), "26/10");  // Control-J: a line feed
    EXPECT_EQ(find(us, 0x1B), "35/0");   // Escape has its own key
}

TEST_F(XkbLayouts, LayoutNamesGiveLanguages) {
    const std::pair<const char*, const char*> cases[] = {
        {"us", "en"}, {"de", "de"}, {"de(nodeadkeys)", "de"}, {"fr", "fr"}, {"ru", "ru"}, {"cz", "cs"}, {"custom", ""}};
    for (const auto& [name, language] : cases) EXPECT_EQ(lnx::languageForLayout(name), language) << name;
}

}  // namespace
}  // namespace morvala
