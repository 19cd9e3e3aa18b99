#include "Agent/CharacterSubstitution.h"

#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Utf16.h"

namespace morvala {

namespace {

struct Substitution {
    char16_t from;
    char16_t to;
};

// Checked in this order; the right single quote becomes a grave accent, not an apostrophe.
// A line feed is the Return key, which gives a carriage return on every layout.
constexpr Substitution kCommon[] = {
    {u'\u00A0', u' '},
    {u'\u2013', u'-'},
    {u'\u2014', u'-'},
    {u'\u2019', u'`'},
    {u'\n', u'\r'},
};

bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

const Value& CharacterSubstitution::unicharMaps() {
    if (!maps_.isNil()) return maps_;
    if (const std::optional<std::string> bytes = bundle_.contentsOfResource("UnicharMaps", "plist")) {
        Decoded decoded = PropertyList::decode(*bytes);
        if (decoded.ok() && decoded.value.isDictionary()) maps_ = std::move(decoded.value);
    }
    return maps_;
}

char16_t CharacterSubstitution::substitute(char16_t c, const std::optional<std::string>& language) {
    for (const Substitution& s : kCommon) {
        if (c != s.from) continue;
        Log::debug("common: '%C' (0x%x) -> '%C' (0x%x)", c, c, s.to, s.to);
        c = s.to;
        break;
    }

    const Value& maps = unicharMaps();
    if (!language) return c;
    const Value table = maps[*language];
    // A lone surrogate has no one-unit string key.
    if (!table.isDictionary() || isSurrogate(c)) return c;
    const Value replacement = table[Utf16::toUtf8(std::u16string(1, c))];
    const std::u16string units = Utf16::fromUtf8(replacement.stringValue());
    // An entry that is no string, or an empty one, replaces nothing.
    if (units.empty()) return c;
    Log::debug("%@: '%C' (0x%x) -> '%C' (0x%x)", *language, c, c, units.front(), units.front());
    return units.front();
}

}  // namespace morvala
