#include "Platform/Linux/X11/XkbKeyLayout.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-names.h>

#include "Foundation/UnicodeKeyLayout.h"
#include "Platform/Linux/X11/EvdevKeyCodes.h"
#include "Platform/Linux/X11/XkbCompose.h"

namespace morvala::lnx {

namespace {

constexpr std::size_t kMacKeyCodes = 128;
constexpr std::size_t kCombinations = 256;
constexpr std::size_t kIsoSectionKey = 0x0A;
constexpr std::size_t kSpaceKey = 0x31;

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

// What one chord gives on every key: the characters, and the key symbols that compose reads.
struct ChordTable {
    std::vector<std::uint16_t> outputs;
    std::vector<xkb_keysym_t> symbols;
    bool operator==(const ChordTable&) const = default;
};

// The table of one chord: its modifier keys held down (Caps Lock as a locked modifier), after
// the level key if there is one. Num Lock stays off: it is the device's state, not ours, so
// keypad digits are never relied on.
ChordTable tableFor(xkb_keymap* keymap, xkb_layout_index_t layout, std::uint8_t chord, xkb_mod_mask_t locked,
                    std::optional<std::uint32_t> levelKey) {
    ChordTable table{std::vector<std::uint16_t>(kMacKeyCodes, uchr::kNoOutput), std::vector<xkb_keysym_t>(kMacKeyCodes, 0)};
    State state(xkb_state_new(keymap));
    if (!state) return table;
    xkb_state_update_mask(state.get(), 0, 0, locked, 0, 0, layout);
    if (levelKey) xkb_state_update_key(state.get(), *levelKey + kXKeyCodeOffset, XKB_KEY_DOWN);
    for (const CombinationKey& k : kCombinationKeys)
        if (chord & k.bit) xkb_state_update_key(state.get(), k.evdev + kXKeyCodeOffset, XKB_KEY_DOWN);
    for (const EvdevMacKey& k : evdevMacKeys()) {
        if (levelKey && k.evdev == *levelKey) continue;  // held already
        const xkb_keycode_t key = k.evdev + kXKeyCodeOffset;
        table.outputs[k.mac] = keyOutput(xkb_state_key_get_utf32(state.get(), key));
        table.symbols[k.mac] = xkb_state_key_get_one_sym(state.get(), key);
    }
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

// A layout's tables together with the key symbols of each, which dead keys are read from.
struct KeymapTables {
    uchr::Layout layout;
    std::vector<std::vector<xkb_keysym_t>> symbols;  // by table, then Mac key code
};

KeymapTables tablesOf(xkb_keymap* keymap, xkb_layout_index_t layout, std::optional<std::uint32_t> levelKey) {
    const xkb_mod_mask_t caps = modMask(keymap, XKB_MOD_NAME_CAPS);
    KeymapTables out;
    out.layout.tableForCombination.resize(kCombinations);
    std::vector<ChordTable> tables;
    std::map<std::pair<std::uint8_t, xkb_mod_mask_t>, std::uint8_t> tableOfChord;
    // Combination indices in ascending order, so each table comes in the order of the first
    // combination that selects it: no modifiers first, then Shift, Caps Lock, Option, Control.
    for (std::size_t j = 0; j < kCombinations; ++j) {
        const auto chord = static_cast<std::uint8_t>(j & ~std::size_t{uchr::kCapsLockBit});
        const auto mods = std::make_pair(chord, (j & uchr::kCapsLockBit) ? caps : xkb_mod_mask_t{0});
        auto found = tableOfChord.find(mods);
        if (found == tableOfChord.end()) {
            ChordTable table = tableFor(keymap, layout, mods.first, mods.second, levelKey);
            std::uint8_t number = 0;
            while (number < tables.size() && tables[number] != table) ++number;
            if (number == tables.size()) tables.push_back(std::move(table));
            found = tableOfChord.emplace(mods, number).first;
        }
        out.layout.tableForCombination[j] = found->second;
    }
    for (ChordTable& t : tables) {
        out.layout.tables.push_back(std::move(t.outputs));
        out.symbols.push_back(std::move(t.symbols));
    }
    keepOnlyOwnCharactersOnTheIsoKey(out.layout);
    return out;
}

// Whether a table is first selected by a chord without Control or Command: hosts pass such
// chords to the program as shortcuts, never through compose.
std::vector<bool> composingTables(const uchr::Layout& layout) {
    constexpr std::uint8_t kShortcutBits = uchr::kCommandBit | uchr::kControlBit | uchr::kRightControlBit;
    std::vector<bool> composing(layout.tables.size(), false);
    std::vector<bool> decided(layout.tables.size(), false);
    for (std::size_t j = 0; j < layout.tableForCombination.size(); ++j) {
        if (j & uchr::kCapsLockBit) continue;
        const std::uint8_t t = layout.tableForCombination[j];
        if (t >= decided.size() || decided[t]) continue;
        decided[t] = true;
        composing[t] = (j & kShortcutBits) == 0;
    }
    return composing;
}

bool startsCompose(xkb_compose_state* state, xkb_keysym_t sym) {
    if (!isDeadKeySymbol(sym)) return false;
    xkb_compose_state_reset(state);
    xkb_compose_state_feed(state, sym);
    const bool composing = xkb_compose_state_get_status(state) == XKB_COMPOSE_COMPOSING;
    xkb_compose_state_reset(state);
    return composing;
}

// A key whose symbol is a whole compose sequence by itself (an Arabic ligature that the
// table spells out) types what the table says, or nothing this format can hold.
void applySingleKeySequences(KeymapTables& tables, const std::vector<bool>& composing, xkb_compose_state* state) {
    for (std::size_t t = 0; t < tables.layout.tables.size(); ++t) {
        if (!composing[t]) continue;
        for (std::size_t k = 0; k < kMacKeyCodes; ++k) {
            const xkb_keysym_t sym = tables.symbols[t][k];
            if (sym == XKB_KEY_NoSymbol || tables.layout.tables[t][k] == uchr::kNoOutput) continue;
            xkb_compose_state_reset(state);
            xkb_compose_state_feed(state, sym);
            if (xkb_compose_state_get_status(state) != XKB_COMPOSE_COMPOSED) continue;
            const std::optional<char16_t> c = composedUnit(state);
            tables.layout.tables[t][k] = c ? keyOutput(*c) : uchr::kNoOutput;
        }
    }
    xkb_compose_state_reset(state);
}

bool isOnlyOnTheIsoKey(const KeymapTables& tables, const std::vector<bool>& composing, xkb_keysym_t sym) {
    for (std::size_t t = 0; t < tables.layout.tables.size(); ++t)
        for (std::size_t k = 0; k < kMacKeyCodes; ++k)
            if (k != kIsoSectionKey && composing[t] && tables.symbols[t][k] == sym) return false;
    return true;
}

// The dead keys of the layout in the order they first appear, each the symbol of a state.
// The extra ISO key is one only for a dead key that no other key has: hosts without that key
// read something else there.
std::vector<xkb_keysym_t> deadKeysOf(const KeymapTables& tables, const std::vector<bool>& composing, xkb_compose_state* state) {
    std::vector<xkb_keysym_t> deadKeys;
    for (const bool iso : {false, true})
        for (std::size_t t = 0; t < tables.layout.tables.size(); ++t)
            for (std::size_t k = 0; k < kMacKeyCodes; ++k) {
                const xkb_keysym_t sym = tables.symbols[t][k];
                if ((k == kIsoSectionKey) != iso || !composing[t] || tables.layout.tables[t][k] != uchr::kNoOutput ||
                    !startsCompose(state, sym) || std::find(deadKeys.begin(), deadKeys.end(), sym) != deadKeys.end())
                    continue;
                deadKeys.push_back(sym);
            }
    return deadKeys;
}

// The key-state records of the layout's dead keys, from the compose table: each dead key enters
// a state of its own; a key whose symbol composes with a state's dead key gives the composed
// character in that state; each state's terminator is what the dead key and space compose to
// (the spacing accent), so space itself keeps its plain output. Only dead keys that compose are
// states.
void addDeadKeyStates(KeymapTables& tables, xkb_compose_table* compose) {
    XkbComposeState state(xkb_compose_state_new(compose, XKB_COMPOSE_STATE_NO_FLAGS));
    if (!state) return;
    uchr::Layout& layout = tables.layout;
    const std::vector<bool> composing = composingTables(layout);
    const std::vector<xkb_keysym_t> deadKeys = deadKeysOf(tables, composing, state.get());
    applySingleKeySequences(tables, composing, state.get());
    if (deadKeys.empty()) return;
    auto stateOf = [&](std::size_t t, std::size_t k) -> std::uint16_t {
        if (!composing[t] || layout.tables[t][k] != uchr::kNoOutput) return 0;
        const xkb_keysym_t sym = tables.symbols[t][k];
        const auto at = std::find(deadKeys.begin(), deadKeys.end(), sym);
        // The ISO key's copy of a dead key that another key has stays without output.
        if (at == deadKeys.end() || (k == kIsoSectionKey && !isOnlyOnTheIsoKey(tables, composing, sym))) return 0;
        return static_cast<std::uint16_t>(at - deadKeys.begin() + 1);
    };

    std::map<std::tuple<std::uint16_t, std::uint16_t, std::vector<std::pair<std::uint16_t, std::uint16_t>>>, std::uint16_t> known;
    for (std::size_t t = 0; t < layout.tables.size(); ++t) {
        for (std::size_t k = 0; k < kMacKeyCodes; ++k) {
            std::uint16_t& output = layout.tables[t][k];
            const xkb_keysym_t sym = tables.symbols[t][k];
            const std::uint16_t deadState = stateOf(t, k);
            if (!composing[t] || (deadState == 0 && (output == uchr::kNoOutput || sym == XKB_KEY_space))) continue;
            uchr::StateRecord record;
            record.stateZeroNextState = deadState;
            if (deadState == 0) record.stateZeroCharacter = output;
            std::vector<std::pair<std::uint16_t, std::uint16_t>> id;
            for (std::size_t s = 0; s < deadKeys.size(); ++s) {
                const std::optional<char16_t> c = composeOneUnit(state.get(), deadKeys[s], sym);
                if (!c || keyOutput(*c) == uchr::kNoOutput) continue;
                record.entries.push_back({static_cast<std::uint16_t>(s + 1), *c});
                id.emplace_back(static_cast<std::uint16_t>(s + 1), *c);
            }
            if (deadState == 0 && record.entries.empty()) continue;
            auto found = known.find({record.stateZeroCharacter, record.stateZeroNextState, id});
            if (found == known.end()) {
                if (layout.records.size() > uchr::kOutputIndexMask) continue;  // a key output holds 14 bits of index
                found = known.emplace(std::make_tuple(record.stateZeroCharacter, record.stateZeroNextState, id),
                                      static_cast<std::uint16_t>(layout.records.size()))
                            .first;
                layout.records.push_back(std::move(record));
            }
            output = uchr::kOutputStateRecord | found->second;
        }
    }
    for (xkb_keysym_t dead : deadKeys)
        layout.terminators.push_back(composeOneUnit(state.get(), dead, XKB_KEY_space).value_or(uchr::kNoOutput));
}

// Whether holding the key alone sets a modifier, that is reaches another level, without
// locking or latching anything on the host, and it is none of the keys the report's modifier
// byte presses.
bool isLevelKey(xkb_keymap* keymap, xkb_layout_index_t layout, std::uint32_t evdev) {
    for (const CombinationKey& k : kCombinationKeys)
        if (k.evdev == evdev) return false;
    State state(xkb_state_new(keymap));
    if (!state) return false;
    xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, layout);
    const auto changed = xkb_state_update_key(state.get(), evdev + kXKeyCodeOffset, XKB_KEY_DOWN);
    constexpr auto kLasting = XKB_STATE_MODS_LATCHED | XKB_STATE_MODS_LOCKED | XKB_STATE_LAYOUT_LATCHED | XKB_STATE_LAYOUT_LOCKED;
    return (changed & XKB_STATE_MODS_DEPRESSED) && !(changed & kLasting);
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

Data keyLayoutDataFromKeymap(xkb_keymap* keymap, xkb_layout_index_t layout, xkb_compose_table* compose) {
    KeymapTables tables = tablesOf(keymap, layout, std::nullopt);
    if (compose) addDeadKeyStates(tables, compose);
    return uchr::encode(tables.layout);
}

std::vector<LevelKeyData> levelKeyLayoutsFromKeymap(xkb_keymap* keymap, xkb_layout_index_t layout) {
    const KeymapTables plain = tablesOf(keymap, layout, std::nullopt);
    std::vector<LevelKeyData> out;
    std::vector<uchr::Layout> seen{plain.layout};
    for (const EvdevMacKey& k : evdevMacKeys()) {
        if (!isLevelKey(keymap, layout, k.evdev)) continue;
        KeymapTables held = tablesOf(keymap, layout, k.evdev);
        // A key that changes nothing, or what another level key does already, is no new way.
        bool known = false;
        for (const uchr::Layout& l : seen) known = known || l.tables == held.layout.tables;
        if (known) continue;
        seen.push_back(held.layout);
        out.push_back({k.mac, uchr::encode(held.layout)});
    }
    return out;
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
