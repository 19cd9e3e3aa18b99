/*
 * Turns the plain values of a property list into text and back, and decides which texts and dates
 * have an exact form. The reading functions check their whole input and return nothing rather than
 * part of a value. The appending ones add to the caller's string without checking, so a date must
 * first pass isExactDate and text must first pass isXmlText. Dates travel as seconds from 2001,
 * are shifted to 1970 and are split into days and seconds of the day. Nothing is shared but
 * constant tables, so calls do not affect one another.
 */
#include "Foundation/PropertyListForms.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace morvala::PropertyList {

namespace {

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The branches give one to four UTF-8 bytes, with six bits in each byte after the first: U+20AC
// takes the third branch and becomes E2 82 AC. Surrogates are not refused here; utf8FromUtf16
// joins or rejects them before calling.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts kBase64 at compile time: 'A' gives 0, '/' gives 63, and characters outside the alphabet
// keep -1.
constexpr std::array<signed char, 256> base64Values() {
    std::array<signed char, 256> values{};
    for (auto& v : values) v = -1;
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64[i])] = static_cast<signed char>(i);
    return values;
}
constexpr auto kBase64Values = base64Values();

// Seconds from 2001-01-01 to 1970-01-01, and the first and last second of the years 1 to 9999.
constexpr std::int64_t kUnixOffset = 978307200;
constexpr double kFirstDate = -63113904000.0;
constexpr double kLastDate = 252423993599.0;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last and lets one formula serve the
    // month lengths. 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 *
    // 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Undoes daysFromCivil. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, which is
    // January; January and February then add one to the year, making 1970.
    z += 719468;
    // Division truncates toward zero, so negative days are lowered first; this rounds them down
    // and keeps doe within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// The month must be 1 to 12, as it indexes the table. By the century rule 1900 has no leap day,
// while 2000 has one.
unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Fills from the right with leading zeros, so 7 at width 4 becomes 0007. The value must not be
// negative and the width must not pass 8, the size of the buffer.
void appendDigits(std::string& out, std::int64_t value, int width) {
    char digits[8];
    for (int i = width - 1; i >= 0; --i, value /= 10) digits[i] = static_cast<char>('0' + value % 10);
    out.append(digits, static_cast<std::size_t>(width));
}

}  // namespace

// The result points into the caller's characters, so it lasts only as long as they do.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool isXmlText(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c >= 0x20 && c < 0x80) {
            ++i;
            continue;
        }
        if (c < 0x80) {
            if (c != '\t' && c != '\n' && c != '\r') return false;
            ++i;
            continue;
        }
        // Bytes 80 to BF only continue a sequence, and C0 and C1 could only begin overlong ones,
        // so they get length 0. Comparing the length with n - i keeps the loop below from reading
        // past the end.
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length == 0 || c > 0xF4 || n - i < length) return false;
        std::uint32_t code = c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            code = code << 6 | (s[i + k] & 0x3F);
        }
        // A code under the least for its length is an overlong form: E0 80 AF decodes to 0x2F,
        // below 0x800, and is refused.
        const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return false;
        i += length;
    }
    return true;
}

// Must agree with the references in appendEscaped: & and carriage return grow from one character
// to five, < and > to four. Budget counts text and keys by this size.
std::size_t escapedSize(std::string_view text) {
    std::size_t size = text.size();
    for (const char c : text) {
        if (c == '&' || c == '\r') size += 4;
        else if (c == '<' || c == '>') size += 3;
    }
    return size;
}

void appendEscaped(std::string& out, std::string_view text) {
    // Start of the run not yet copied. In a<b, the run a is copied at the <, its reference
    // follows, and the final append copies b.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* reference = nullptr;
        switch (text[i]) {
            case '&': reference = "&amp;"; break;
            case '<': reference = "&lt;"; break;
            case '>': reference = "&gt;"; break;
            case '\r': reference = "&#13;"; break;
            default: continue;
        }
        out.append(text.data() + plain, i - plain);
        out += reference;
        plain = i + 1;
    }
    out.append(text.data() + plain, text.size() - plain);
}

// The count is in units, so the buffer must hold twice as many bytes.
std::optional<std::string> utf8FromUtf16(const unsigned char* units, std::size_t count) {
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t code = static_cast<std::uint32_t>(units[2 * i]) << 8 | units[2 * i + 1];
        if (code >= 0xDC00 && code <= 0xDFFF) return std::nullopt;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 == count) return std::nullopt;
            const std::uint32_t low = static_cast<std::uint32_t>(units[2 * i + 2]) << 8 | units[2 * i + 3];
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200,
            // which is U+1F600. The extra step of i then passes over the low unit.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        appendUtf8(out, code);
    }
    return out;
}

// Rounds up to whole groups: 4 bytes take 2 groups, so 8 characters.
std::size_t base64Size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

void appendBase64(std::string& out, const Data& data) {
    const std::size_t n = data.size();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16 | data[i + 1] << 8 | data[i + 2];
        const char group[4] = {kBase64[v >> 18], kBase64[v >> 12 & 63], kBase64[v >> 6 & 63], kBase64[v & 63]};
        out.append(group, 4);
    }
    if (i == n) return;
    // One or two bytes remain, and zero bits stand in for the rest. The single byte 0x41 gives
    // symbols 16 and 16 and two paddings, QQ==.
    const std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16 | (i + 1 < n ? data[i + 1] << 8 : 0);
    const char group[4] = {kBase64[v >> 18], kBase64[v >> 12 & 63], i + 1 < n ? kBase64[v >> 6 & 63] : '=', '='};
    out.append(group, 4);
}

std::optional<Data> dataFromBase64(std::string_view text) {
    Data out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int held = 0;
    std::size_t symbols = 0, padding = 0;
    for (const char c : text) {
        if (isXmlSpace(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        // The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative
        // index.
        const int value = kBase64Values[static_cast<unsigned char>(c)];
        if (value < 0 || padding > 0) return std::nullopt;
        ++symbols;
        // Old bits are never cleared; they move up and the cast to a byte drops them, so held
        // alone tells how many low bits still wait. For QQ==, 16 and 16 make 1040 with 12 bits
        // held, and 1040 >> 4 is 65.
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }
    // Padding, when there is any, fills the last group; a lone symbol is no byte.
    if (symbols % 4 == 1 || padding > 2 || (padding > 0 && (symbols + padding) % 4 != 0)) return std::nullopt;
    return out;
}

// NaN fails the comparisons and the infinities fall outside the range, so the cast in
// appendXmlDate gets a value that fits.
bool isExactDate(double seconds) { return seconds >= kFirstDate && seconds <= kLastDate && std::floor(seconds) == seconds; }

void appendXmlDate(std::string& out, double seconds) {
    const auto unix = static_cast<std::int64_t>(seconds) + kUnixOffset;
    // Rounds down before 1970 as well: second -1 gives day -1 and inDay 86399, which is
    // 1969-12-31T23:59:59.
    const std::int64_t days = (unix >= 0 ? unix : unix - 86399) / 86400;
    const std::int64_t inDay = unix - days * 86400;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    appendDigits(out, year, 4);
    out += '-';
    appendDigits(out, month, 2);
    out += '-';
    appendDigits(out, day, 2);
    out += 'T';
    appendDigits(out, inDay / 3600, 2);
    out += ':';
    appendDigits(out, inDay / 60 % 60, 2);
    out += ':';
    appendDigits(out, inDay % 60, 2);
    out += 'Z';
}

std::optional<double> dateFromXml(std::string_view text) {
    text = trimmed(text);
    // Digits at the given places, separators between: "YYYY-MM-DDTHH:MM:SSZ" and nothing else.
    constexpr std::string_view kPattern = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != kPattern.size()) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t width) {
        unsigned n = 0;
        for (std::size_t i = at; i < at + width; ++i) n = n * 10 + static_cast<unsigned>(text[i] - '0');
        return n;
    };
    const std::int64_t year = number(0, 4);
    const unsigned month = number(5, 2), day = number(8, 2), hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // The month is tested before daysInMonth uses it as an index, so the order of these conditions
    // matters. A leap second, written as 60, is refused.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const std::int64_t unix = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return static_cast<double>(unix - kUnixOffset);
}

std::optional<std::int64_t> integerFromXml(std::string_view text) {
    text = trimmed(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    int base = 10;
    // from_chars takes no 0x prefix, so it is removed here. A bare 0x stays decimal, stops at the
    // x and is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // The negative side reaches one further: 9223372036854775808 is refused, but with a minus sign
    // it is the smallest integer.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    if (magnitude > limit) return std::nullopt;
    // Negated while still unsigned, because the magnitude of the smallest integer does not fit the
    // signed type.
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::optional<double> realFromXml(std::string_view text) {
    text = trimmed(text);
    // from_chars accepts a minus sign but no plus, so one plus is dropped. Looking at the next
    // character keeps +-1 from being read as -1.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out of range is refused rather than read as infinity or zero.
    if (text.empty() || failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void appendInteger(std::string& out, std::int64_t value) {
    // to_chars writes no terminating null, so the buffer needs no spare byte and the end comes
    // from result.ptr.
    char digits[kMaxIntegerSize];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void appendReal(std::string& out, double value) {
    // NaN has one form: its sign and payload mean nothing to a setting.
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    char digits[kMaxRealSize + 8];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace morvala::PropertyList
