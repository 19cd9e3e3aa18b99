#pragma once

#include <string>

namespace morvala::Utf16 {

// Text is UTF-8 at rest; these convert where UTF-16 units are counted or walked.
// Invalid UTF-8 bytes become U+FFFD; unpaired surrogates are kept as single units when
// converting to UTF-16 and written as U+FFFD when converting back.
std::u16string fromUtf8(const std::string& text);
std::string toUtf8(const std::u16string& text);
std::size_t length(const std::string& text);  // in UTF-16 units

// Text from outside (a remote device's name) made fit to show and to store in a property list:
// valid UTF-8 in which every malformed sequence, encoded surrogate, control character (C0, DEL,
// C1) and U+FFFE/U+FFFF is U+FFFD.
std::string printable(const std::string& text);

}  // namespace morvala::Utf16
