#include "Platform/Linux/XkbKeyLayout.h"

#include <map>
#include <set>
#include <vector>

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-names.h>

#include "Foundation/UnicodeKeyLayout.h"

namespace morvala::lnx {

namespace {

constexpr std::size_t kMacKeyCodes = 128;
constexpr xkb_keycode_t kEvdevOffset = 8;  // XKB key codes are evdev codes plus 8
constexpr std::size_t kCombinations = 256;
constexpr std::size_t kIsoSectionKey = 0x0A;

struct KeyPair {
    std::uint32_t evdev;
    std::uint16_t mac;
};

// Positions, not characters: each evdev key sits where its Mac counterpart does.
constexpr KeyPair kEvdevToMac[] = {
    {KEY_ESC, 0x35}, {KEY_1, 0x12}, {KEY_2, 0x13}, {KEY_3, 0x14}, {KEY_4, 0x15}, {KEY_5, 0x17}, {KEY_6, 0x16},
    {KEY_7, 0x1A}, {KEY_8, 0x1C}, {KEY_9, 0x19}, {KEY_0, 0x1D}, {KEY_MINUS, 0x1B}, {KEY_EQUAL, 0x18},
    {KEY_BACKSPACE, 0x33}, {KEY_TAB, 0x30}, {KEY_Q, 0x0C}, {KEY_W, 0x0D}, {KEY_E, 0x0E}, {KEY_R, 0x0F},
    {KEY_T, 0x11}, {KEY_Y, 0x10}, {KEY_U, 0x20}, {KEY_I, 0x22}, {KEY_O, 0x1F}, {KEY_P, 0x23},
    {KEY_LEFTBRACE, 0x21}, {KEY_RIGHTBRACE, 0x1E}, {KEY_ENTER, 0x24}, {KEY_LEFTCTRL, 0x3B}, {KEY_A, 0x00},
    {KEY_S, 0x01}, {KEY_D, 0x02}, {KEY_F, 0x03}, {KEY_G, 0x05}, {KEY_H, 0x04}, {KEY_J, 0x26}, {KEY_K, 0x28},
    {KEY_L, 0x25}, {KEY_SEMICOLON, 0x29}, {KEY_APOSTROPHE, 0x27}, {KEY_GRAVE, 0x32}, {KEY_LEFTSHIFT, 0x38},
    {KEY_BACKSLASH, 0x2A}, {KEY_Z, 0x06}, {KEY_X, 0x07}, {KEY_C, 0x08}, {KEY_V, 0x09}, {KEY_B, 0x0B},
    {KEY_N, 0x2D}, {KEY_M, 0x2E}, {KEY_COMMA, 0x2B}, {KEY_DOT, 0x2F}, {KEY_SLASH, 0x2C},
    {KEY_RIGHTSHIFT, 0x3C}, {KEY_KPASTERISK, 0x43}, {KEY_LEFTALT, 0x3A}, {KEY_SPACE, 0x31},
    {KEY_CAPSLOCK, 0x39}, {KEY_F1, 0x7A}, {KEY_F2, 0x78}, {KEY_F3, 0x63}, {KEY_F4, 0x76}, {KEY_F5, 0x60},
    {KEY_F6, 0x61}, {KEY_F7, 0x62}, {KEY_F8, 0x64}, {KEY_F9, 0x65}, {KEY_F10, 0x6D}, {KEY_NUMLOCK, 0x47},
    {KEY_KP7, 0x59}, {KEY_KP8, 0x5B}, {KEY_KP9, 0x5C}, {KEY_KPMINUS, 0x4E}, {KEY_KP4, 0x56}, {KEY_KP5, 0x57},
    {KEY_KP6, 0x58}, {KEY_KPPLUS, 0x45}, {KEY_KP1, 0x53}, {KEY_KP2, 0x54}, {KEY_KP3, 0x55}, {KEY_KP0, 0x52},
    {KEY_KPDOT, 0x41}, {KEY_102ND, 0x0A}, {KEY_F11, 0x67}, {KEY_F12, 0x6F}, {KEY_RO, 0x5E},
    {KEY_KPENTER, 0x4C}, {KEY_RIGHTCTRL, 0x3E}, {KEY_KPSLASH, 0x4B}, {KEY_RIGHTALT, 0x3D}, {KEY_HOME, 0x73},
    {KEY_UP, 0x7E}, {KEY_PAGEUP, 0x74}, {KEY_LEFT, 0x7B}, {KEY_RIGHT, 0x7C}, {KEY_END, 0x77}, {KEY_DOWN, 0x7D},
    {KEY_PAGEDOWN, 0x79}, {KEY_INSERT, 0x72}, {KEY_DELETE, 0x75}, {KEY_MUTE, 0x4A}, {KEY_VOLUMEDOWN, 0x49},
    {KEY_VOLUMEUP, 0x48}, {KEY_POWER, 0x7F}, {KEY_KPEQUAL, 0x51}, {KEY_KPCOMMA, 0x5F}, {KEY_HANGEUL, 0x68},
    {KEY_HANJA, 0x66}, {KEY_YEN, 0x5D}, {KEY_LEFTMETA, 0x37}, {KEY_RIGHTMETA, 0x36}, {KEY_COMPOSE, 0x6E},
    {KEY_F13, 0x69}, {KEY_F14, 0x6B}, {KEY_F15, 0x71}, {KEY_F16, 0x6A}, {KEY_F17, 0x40}, {KEY_F18, 0x4F},
    {KEY_F19, 0x50}, {KEY_F20, 0x5A},
};

struct StateFree {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};
using State = std::unique_ptr<xkb_state, StateFree>;

xkb_mod_mask_t modMask(xkb_keymap* keymap, const char* name) {
    const xkb_mod_index_t i = xkb_keymap_mod_get_index(keymap, name);
    return i == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << i;
}

// The modifier keys a report presses for each combination bit (the left keys, but for the
// right-hand bits). The device runs the same layout, so what it types is what its keymap makes
// of these very keys: right Alt is AltGr on "de", plain Alt on "us", level five on "de(neo)".
struct CombinationKey {
    std::uint8_t bit;
    std::uint32_t evdev;
};
constexpr CombinationKey kCombinationKeys[] = {
    {0x01, KEY_LEFTMETA},  {0x02, KEY_LEFTSHIFT},  {0x08, KEY_LEFTALT},  {0x10, KEY_LEFTCTRL},
    {0x20, KEY_RIGHTSHIFT}, {0x40, KEY_RIGHTALT}, {0x80, KEY_RIGHTCTRL},
};

std::uint16_t keyOutput(std::uint32_t c) {
    // Characters the format cannot hold in one key output: beyond 16 bits, or whose top bits
    // mark a record or sequence index (they would need an output sequence, which the search
    // never matches anyway).
    if (c == 0 || c > 0xFFFF) return uchr::kNoOutput;
    const auto unit = static_cast<std::uint16_t>(c);
    const std::uint16_t kind = unit & uchr::kOutputKindMask;
    if (kind == uchr::kOutputStateRecord || kind == uchr::kOutputSequence) return uchr::kNoOutput;
    return unit;
}

// The table of one chord: its modifier keys held down (Caps Lock as a locked modifier). Num
// Lock stays off: it is the device's state, not ours, so keypad digits are never relied on.
std::vector<std::uint16_t> tableFor(xkb_keymap* keymap, xkb_layout_index_t layout, std::uint8_t chord,
                                    xkb_mod_mask_t locked) {
    std::vector<std::uint16_t> table(kMacKeyCodes, uchr::kNoOutput);
    State state(xkb_state_new(keymap));
    if (!state) return table;
    xkb_state_update_mask(state.get(), 0, 0, locked, 0, 0, layout);
    for (const CombinationKey& k : kCombinationKeys)
        if (chord & k.bit) xkb_state_update_key(state.get(), k.evdev + kEvdevOffset, XKB_KEY_DOWN);
    for (const KeyPair& k : kEvdevToMac) table[k.mac] = keyOutput(xkb_state_key_get_utf32(state.get(), k.evdev + kEvdevOffset));
    return table;
}

// Every pc keymap gives the extra ISO key (between left Shift and Z) < and >, even where the
// layout has them on its own keys; hosts without such a key read it as something else. So that
// key keeps only what no other key gives plainly or with Shift, nor in the same table: its low
// key code would otherwise win over a key that every keyboard has.
void keepOnlyOwnCharactersOnTheIsoKey(uchr::Layout& layout) {
    std::set<std::uint16_t> plainOrShifted;
    for (const std::size_t combination : {std::size_t{0}, std::size_t{uchr::kShiftBit}}) {
        const auto& table = layout.tables[layout.tableForCombination[combination]];
        for (std::size_t key = 0; key < table.size(); ++key)
            if (key != kIsoSectionKey) plainOrShifted.insert(table[key]);
    }
    for (auto& table : layout.tables) {
        const std::uint16_t iso = table[kIsoSectionKey];
        bool elsewhere = plainOrShifted.count(iso) > 0;
        for (std::size_t key = 0; key < table.size() && !elsewhere; ++key) elsewhere = key != kIsoSectionKey && table[key] == iso;
        if (elsewhere) table[kIsoSectionKey] = uchr::kNoOutput;
    }
}

}  // namespace

XkbKeymap compileKeymap(xkb_context* context, const std::string& layout, const std::string& variant) {
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = layout.c_str();
    names.variant = variant.c_str();
    return XkbKeymap(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

std::optional<std::uint16_t> macKeyCodeFromEvdev(std::uint32_t evdevCode) {
    for (const KeyPair& k : kEvdevToMac)
        if (k.evdev == evdevCode) return k.mac;
    return std::nullopt;
}

Data keyLayoutDataFromKeymap(xkb_keymap* keymap, xkb_layout_index_t layout) {
    const xkb_mod_mask_t caps = modMask(keymap, XKB_MOD_NAME_CAPS);

    uchr::Layout out;
    out.tableForCombination.resize(kCombinations);
    std::map<std::pair<std::uint8_t, xkb_mod_mask_t>, std::uint8_t> tableOfChord;
    // Combination indices in ascending order, so each table comes in the order of the first
    // combination that selects it: no modifiers first, then Shift, Caps Lock, Option, Control.
    for (std::size_t j = 0; j < kCombinations; ++j) {
        const auto chord = static_cast<std::uint8_t>(j & ~std::size_t{uchr::kCapsLockBit});
        const auto mods = std::make_pair(chord, (j & uchr::kCapsLockBit) ? caps : xkb_mod_mask_t{0});
        auto found = tableOfChord.find(mods);
        if (found == tableOfChord.end()) {
            std::vector<std::uint16_t> table = tableFor(keymap, layout, mods.first, mods.second);
            std::uint8_t number = 0;
            while (number < out.tables.size() && out.tables[number] != table) ++number;
            if (number == out.tables.size()) out.tables.push_back(std::move(table));
            found = tableOfChord.emplace(mods, number).first;
        }
        out.tableForCombination[j] = found->second;
    }
    keepOnlyOwnCharactersOnTheIsoKey(out);
    return uchr::encode(out);
}

std::string languageForLayout(const std::string& layoutName) {
    const std::string name = layoutName.substr(0, layoutName.find('('));
    // Layouts named after a country whose code differs from its language's.
    static const std::map<std::string, std::string> kLanguages = {
        {"us", "en"}, {"gb", "en"}, {"au", "en"}, {"ie", "en"}, {"ca", "fr"}, {"br", "pt"}, {"latam", "es"},
        {"at", "de"}, {"ch", "de"}, {"be", "nl"}, {"cz", "cs"}, {"dk", "da"}, {"se", "sv"}, {"ee", "et"},
        {"gr", "el"}, {"il", "he"}, {"jp", "ja"}, {"kr", "ko"}, {"cn", "zh"}, {"tw", "zh"}, {"ua", "uk"},
        {"by", "be"}, {"rs", "sr"}, {"si", "sl"}, {"ir", "fa"}, {"in", "hi"}, {"ara", "ar"}, {"vn", "vi"},
        {"kz", "kk"}, {"ge", "ka"}, {"am", "hy"}, {"no", "nb"}, {"epo", "eo"},
    };
    if (auto it = kLanguages.find(name); it != kLanguages.end()) return it->second;
    return name.size() == 2 ? name : std::string();
}

}  // namespace morvala::lnx
