#pragma once

#include <string>
#include <string_view>

namespace morvala::ui {

// The RTF that the programs' help texts are written in, as HTML for a rich-text view. Reads the
// subset such texts use: paragraphs and line breaks, alignment, bold, italic, underline, font
// size, colours of the colour table, Unicode and code-page escapes, and HYPERLINK fields.
// Other destinations (fonts, style sheet, document information, pictures) are skipped; unknown
// control words are ignored. Text that is not RTF at all gives nothing.
std::string htmlFromRtf(std::string_view rtf);

}  // namespace morvala::ui
