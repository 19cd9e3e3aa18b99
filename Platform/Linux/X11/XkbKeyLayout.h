#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include "Foundation/Value.h"

namespace morvala::lnx {

struct XkbContextFree {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct XkbKeymapFree {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
using XkbContext = std::unique_ptr<xkb_context, XkbContextFree>;
using XkbKeymap = std::unique_ptr<xkb_keymap, XkbKeymapFree>;

// A keymap compiled from the system's XKB data by rule names ("us", "de" with variant "nodeadkeys");
// null when the names do not compile.
XkbKeymap compileKeymap(xkb_context* context, const std::string& layout, const std::string& variant = {});

// Unicode key-layout data for one layout (group) of a keymap: a table for each distinct result
// of the modifier keys that a report can hold (each combination bit stands for the key that the
// report presses for it) and of Caps Lock, key codes as on the Mac. So each table holds what a
// host with this layout types for that chord. With a compose table, the layout's dead keys get
// key-state records and terminators: what a host with this layout and compose table types for
// a dead key followed by one more key.
Data keyLayoutDataFromKeymap(xkb_keymap* keymap, xkb_layout_index_t layout, xkb_compose_table* compose = nullptr);

// A key of the keyboard that reaches other levels while it is held and that the report's
// modifier byte does not hold (Caps Lock and the # key on "de(neo)"): its Mac key code and the
// layout's data (without dead keys) as the layout gives it with that key held.
struct LevelKeyData {
    std::uint16_t macKeyCode;
    Data data;
    bool operator==(const LevelKeyData&) const = default;
};
// The level keys that give the layout something new, in key order.
std::vector<LevelKeyData> levelKeyLayoutsFromKeymap(xkb_keymap* keymap, xkb_layout_index_t layout);

// The language code of an XKB layout name ("us" gives "en", "de(nodeadkeys)" gives "de");
// empty when unknown.
std::string languageForLayout(const std::string& layoutName);

}  // namespace morvala::lnx
