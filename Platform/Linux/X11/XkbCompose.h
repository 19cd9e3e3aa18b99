#pragma once

#include <memory>
#include <optional>
#include <string>

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

namespace morvala::lnx {

struct XkbComposeTableFree {
    void operator()(xkb_compose_table* t) const { xkb_compose_table_unref(t); }
};
struct XkbComposeStateFree {
    void operator()(xkb_compose_state* s) const { xkb_compose_state_unref(s); }
};
using XkbComposeTable = std::unique_ptr<xkb_compose_table, XkbComposeTableFree>;
using XkbComposeState = std::unique_ptr<xkb_compose_state, XkbComposeStateFree>;

// The locale whose compose table this user's programs use: LC_ALL, LC_CTYPE, then LANG, as
// setlocale reads them; "C.UTF-8" for none and for the plain C locale, whose table only
// knows Latin-1.
std::string userComposeLocale();

// The compose table of a locale (with the user's own ~/.XCompose or $XCOMPOSEFILE, as every
// program of the session reads it); null when the locale has none.
XkbComposeTable composeTableForLocale(xkb_context* context, const std::string& locale);

// What a state that has just composed gives, when that is one UTF-16 unit.
std::optional<char16_t> composedUnit(xkb_compose_state* state);

// What a dead key followed by one more key composes to, when that is one UTF-16 unit.
std::optional<char16_t> composeOneUnit(xkb_compose_state* state, xkb_keysym_t deadKey, xkb_keysym_t next);

// A key symbol that starts a compose sequence by itself (dead_acute and its kind).
bool isDeadKeySymbol(xkb_keysym_t sym);

}  // namespace morvala::lnx
