#include "Platform/Linux/X11/XkbKeyLayout.h"

#include <map>
#include <set>
#include <vector>

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-names.h>

#include "Foundation/UnicodeKeyLayout.h"
#include "Platform/Linux/X11/EvdevKeyCodes.h"

namespace morvala::lnx {

namespace {

constexpr std::size_t kMacKeyCodes = 128;
constexpr std::size_t kCombinations = 256;
constexpr std::size_t kIsoSectionKey = 0x0A;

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
        if (chord & k.bit) xkb_state_update_key(state.get(), k.evdev + kXKeyCodeOffset, XKB_KEY_DOWN);
    for (const EvdevMacKey& k : evdevMacKeys())
        table[k.mac] = keyOutput(xkb_state_key_get_utf32(state.get(), k.evdev + kXKeyCodeOffset));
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
