/*
 * Wraps xkbcommon's compose support: picks the locale, loads its table, and runs a dead key and a
 * following key through a compose state to get one UTF-16 unit.
 */
#include "Platform/Linux/X11/XkbCompose.h"

#include <cstdlib>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "Foundation/Utf16.h"

namespace morvala::lnx {

std::string userComposeLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset.
        if (!value || !*value) continue;
        const std::string locale = value;
        // A plain C locale ends the search: LC_ALL=C with LANG=de_DE.UTF-8 gives C.UTF-8.
        if (locale == "C" || locale == "POSIX") break;
        return locale;
    }
    return "C.UTF-8";
}

XkbComposeTable composeTableForLocale(xkb_context* context, const std::string& locale) {
    return XkbComposeTable(xkb_compose_table_new_from_locale(context, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS));
}

std::optional<char16_t> composedUnit(xkb_compose_state* state) {
    char text[64];
    // Returns the full length without the NUL even when the text was cut, so 64 or more means
    // truncated.
    const int length = xkb_compose_state_get_utf8(state, text, sizeof text);
    // One unit that is no surrogate half: U+FFFD stands for bytes that were no UTF-8.
    const std::u16string units = length > 0 && static_cast<std::size_t>(length) < sizeof text ? Utf16::fromUtf8(text) : u"";
    if (units.size() == 1 && units[0] != u'\uFFFD' && (units[0] < 0xD800 || units[0] > 0xDFFF)) return units[0];
    return std::nullopt;
}

std::optional<char16_t> composeOneUnit(xkb_compose_state* state, xkb_keysym_t deadKey, xkb_keysym_t next) {
    // Clears what an earlier, unfinished sequence left behind.
    xkb_compose_state_reset(state);
    xkb_compose_state_feed(state, deadKey);
    // Anything but COMPOSING means the table has no sequence that goes on after deadKey.
    if (xkb_compose_state_get_status(state) != XKB_COMPOSE_COMPOSING) return std::nullopt;
    xkb_compose_state_feed(state, next);
    const std::optional<char16_t> out =
        xkb_compose_state_get_status(state) == XKB_COMPOSE_COMPOSED ? composedUnit(state) : std::nullopt;
    // Hands the state back empty for the next pair.
    xkb_compose_state_reset(state);
    return out;
}

bool isDeadKeySymbol(xkb_keysym_t sym) { return sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_longsolidusoverlay; }

}  // namespace morvala::lnx
