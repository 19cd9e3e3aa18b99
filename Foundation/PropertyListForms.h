#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Value.h"

// The plain values of a property list as both forms hold them, and what each one may be so that
// it reads back exactly in our reader and in other readers (Python's plistlib).
namespace morvala::PropertyList {

// What the XML writer puts before and after the top value.
constexpr std::string_view kXmlHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view kXmlFooter = "</plist>\n";

// ---- text: valid UTF-8 of the characters XML 1.0 holds (tab, line feed, carriage return and
// U+0020 on, less U+FFFE and U+FFFF). Anything else cannot be written as XML, so it is refused
// in both forms.
bool isXmlText(std::string_view text);
// Text as the XML writer escapes it: &, <, > and carriage return (which XML readers would turn
// into a line feed) as references.
void appendEscaped(std::string& out, std::string_view text);
std::size_t escapedSize(std::string_view text);
// Big-endian UTF-16 units as UTF-8; nothing for an unpaired surrogate.
std::optional<std::string> utf8FromUtf16(const unsigned char* units, std::size_t count);

// ---- data as base64, without line breaks; reading skips XML white space.
void appendBase64(std::string& out, const Data& data);
std::size_t base64Size(std::size_t bytes);
std::optional<Data> dataFromBase64(std::string_view text);

// ---- dates: whole seconds from the year 1 to 9999, the dates that XML's four-digit years and
// plistlib (which drops fractions of a second) keep.
bool isExactDate(double seconds);
// "YYYY-MM-DDTHH:MM:SSZ", 20 characters, for an exact date.
void appendXmlDate(std::string& out, double seconds);
constexpr std::size_t kXmlDateSize = 20;
std::optional<double> dateFromXml(std::string_view text);

// ---- numbers. Integers are the signed 64 bits; XML reads decimal or 0x hexadecimal with an
// optional sign. Reals are written in their shortest exact decimal form, "nan", "inf", "-inf".
std::optional<std::int64_t> integerFromXml(std::string_view text);
std::optional<double> realFromXml(std::string_view text);
void appendInteger(std::string& out, std::int64_t value);
void appendReal(std::string& out, double value);
constexpr std::size_t kMaxIntegerSize = 20;  // "-9223372036854775808"
constexpr std::size_t kMaxRealSize = 24;     // "-2.2250738585072014e-308"

// Trims XML white space from both ends.
std::string_view trimmed(std::string_view text);

}  // namespace morvala::PropertyList
