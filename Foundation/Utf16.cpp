/*
 * Converts between UTF-8 and UTF-16 through single code points: decodeOne() reads one from UTF-8,
 * encodeOne() writes one back, and the public functions loop over the text with them. Each
 * decoding call consumes at least one byte, so the loops end on malformed input too. No input is
 * refused, and no state is kept between calls.
 */
#include "Foundation/Utf16.h"

namespace morvala::Utf16 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; malformed sequences give U+FFFD.
char32_t decodeOne(const std::string& text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length; it exposes overlong forms, such as C0 80,
    // which decodes to 0 and is below 0x80.
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks the sequence is not consumed, so it is decoded afresh: E2 41 gives
        // U+FFFD and then "A".
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    // Encoded surrogates pass this test: ED A0 80 gives 0xD800, which fromUtf8() keeps as a unit
    // and printable() replaces.
    if (cp < min || cp > 0x10FFFF) return kReplacement;
    return cp;
}

void encodeOne(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string fromUtf8(const std::string& text) {
    std::u16string out;
    // Enough for any input, since no byte yields more than one unit: a four-byte sequence gives
    // two.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = decodeOne(text, i);
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower
            // ten, 0x200, give DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string toUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            encodeOne(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // The low surrogate went into the pair, so it must not be read again as an unpaired
            // one.
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            encodeOne(out, kReplacement);
        } else {
            encodeOne(out, unit);
        }
    }
    return out;
}

std::size_t length(const std::string& text) { return fromUtf8(text).size(); }

std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = decodeOne(text, i);
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        const bool unstorable = (cp >= 0xD800 && cp < 0xE000) || cp == 0xFFFE || cp == 0xFFFF;
        // The test has to come before encoding, because encodeOne() writes whatever it is given,
        // surrogates included.
        encodeOne(out, control || unstorable ? kReplacement : cp);
    }
    return out;
}

}  // namespace morvala::Utf16
