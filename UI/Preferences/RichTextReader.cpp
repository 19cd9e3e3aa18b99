/*
 * Turns RTF into HTML in a single pass, with a new reader for each call. The step loop sends what
 * it reads to group handling, to the control-word parser or to character(), which puts it where
 * the current destination says. An opening brace saves the formatting and a closing one brings it
 * back. Styled text gathers in a paragraph buffer and moves to the finished HTML when the
 * paragraph ends. A hyperlink needs two groups in order: the field instruction yields the target,
 * then the result group uses it.
 */
#include "UI/Preferences/RichTextReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace morvala::ui {
namespace {

// Windows code page 1252, 0x80-0x9F; the rest of the upper half is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Bounds on what a text may ask for: 1000 points, and the fallback of one escape.
constexpr long kMaxHalfPoints = 2000;
constexpr long kMaxUnicodeSkip = 8;

enum class Destination { kText, kSkip, kColorTable, kFieldInstruction, kFieldResult };

struct CharacterFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24;  // \fs: the RTF default of 12 points
    int color = 0;        // index into the colour table; 0 is the automatic colour
    bool operator==(const CharacterFormat&) const = default;
};

// What an opening brace saves and a closing one restores. The paragraph text, its alignment and a
// link target waiting for its result outlast a group, so they are fields of Reader instead.
struct GroupState {
    CharacterFormat format;
    Destination destination = Destination::kText;
    int unicodeSkip = 1;  // \uc
    bool opensLink = false;
};

// The lead byte tells the length, and the bytes after it carry six bits each. 0x2014 takes the
// three-byte branch and becomes E2 80 94; 0x1F600 takes the last one and becomes F0 9F 98 80.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendEscaped(std::string& out, char32_t c) {
    switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: appendUtf8(out, c);
    }
}

// Good for one read(), since its fields carry the state of the whole pass. in_ is a view, so the
// caller's text must stay alive until read() returns.
class Reader {
public:
    explicit Reader(std::string_view rtf) : in_(rtf) {}

    std::string read() {
        if (in_.substr(0, 5) != "{\\rtf") return {};
        while (pos_ < in_.size()) step();
        // Text after the last \par is still in para_. Passing false keeps a text that ended with
        // \par from gaining an empty paragraph.
        endParagraph(false);
        return html_;
    }

private:
    void step() {
        const char c = in_[pos_++];
        switch (c) {
            case '{':
                stack_.push_back(state_);
                // The saved copy keeps the flag for the group that opened the link; an inner group
                // must not end the anchor at its own brace.
                state_.opensLink = false;
                groupStart_ = true;
                return;
            case '}':
                closeGroup();
                return;
            case '\\':
                controlWord();
                return;
            case '\r':
            case '\n':
                return;
            default:
                groupStart_ = false;
                character(static_cast<unsigned char>(c));
        }
    }

    // Work for the ending group comes first, while state_ still describes it; then the outer state
    // returns. An instruction split over nested groups is searched at the end of each, and the
    // outermost sees the whole text. A surplus closing brace restores nothing.
    void closeGroup() {
        if (state_.destination == Destination::kFieldInstruction) link_ = linkTarget(instruction_);
        if (state_.opensLink) {
            // The span was opened inside the anchor, so it has to end first or the tags would
            // overlap.
            closeSpan();
            para_ += "</a>";
        }
        if (stack_.empty()) return;
        state_ = stack_.back();
        stack_.pop_back();
        groupStart_ = false;
    }

    // Reads letters, an optional signed number and one delimiting space, so \fs24 gives the word
    // fs with 24. A backslash before anything but a letter is a control symbol, and one at the
    // very end of the input is dropped.
    void controlWord() {
        if (pos_ >= in_.size()) return;
        const char first = in_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(first))) {
            ++pos_;
            controlSymbol(first);
            return;
        }
        const std::size_t start = pos_;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        std::optional<long> parameter;
        const std::size_t digits = pos_;
        if (pos_ < in_.size() && (in_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(in_[pos_])))) {
            ++pos_;
            while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) ++pos_;
            // Parameters are 16 or 32 bits; a longer number reads as none rather than as garbage.
            long value = 0;
            const char* number = in_.data() + digits;
            const bool negative = *number == '-';
            const auto [end, error] = std::from_chars(number + negative, in_.data() + pos_, value);
            if (error == std::errc() && end == in_.data() + pos_) parameter = negative ? -value : value;
        }
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
        // Taken before the flag is cleared: \fldrslt needs to know whether it came straight after
        // the brace.
        const bool atGroupStart = groupStart_;
        groupStart_ = false;
        apply(word, parameter, atGroupStart);
    }

    void controlSymbol(char symbol) {
        groupStart_ = false;
        switch (symbol) {
            case '\\':
            case '{':
            case '}': character(static_cast<unsigned char>(symbol)); return;
            case '~': character(0xA0); return;
            case '_': character(0x2011); return;
            case '-': return;  // optional hyphen
            case '*': state_.destination = ignorable(); return;
            case '\'': {
                unsigned code = 0;
                const char* first = in_.data() + pos_;
                const char* last = in_.data() + std::min(pos_ + 2, in_.size());
                const auto [end, error] = std::from_chars(first, last, code, 16);
                if (error != std::errc() || end != last || last - first != 2) return;  // not two hex digits: dropped
                pos_ += 2;
                if (skip_ > 0) {
                    --skip_;
                    return;
                }
                // For \'93, 0x93 - 0x80 is 19, where the table holds the left double quote 0x201C.
                // \'e9 is above the table's range and is its own code point, 0xE9.
                character(code >= 0x80 && code < 0xA0 ? kCp1252High[code - 0x80] : code);
                return;
            }
            case '\n':
            case '\r': lineOrParagraph(true); return;
            default: return;
        }
    }

    // "\*" marks a destination this reader may skip, unless it is one it knows.
    Destination ignorable() {
        // Looks ahead without moving pos_, so the \fldinst is still read as a word afterwards and
        // empties instruction_.
        const std::string_view rest = in_.substr(pos_);
        if (rest.substr(0, 8) == "\\fldinst") return Destination::kFieldInstruction;
        return Destination::kSkip;
    }

    void apply(std::string_view word, std::optional<long> parameter, bool atGroupStart) {
        const long value = parameter.value_or(1);
        CharacterFormat& f = state_.format;
        if (word == "fonttbl" || word == "stylesheet" || word == "info" || word == "pict" || word == "header" ||
            word == "footer" || word == "listtable" || word == "listoverridetable") {
            state_.destination = Destination::kSkip;
        } else if (word == "colortbl") {
            state_.destination = Destination::kColorTable;
            colors_.clear();
            current_ = {};
        } else if (word == "fldinst") {
            state_.destination = Destination::kFieldInstruction;
            instruction_.clear();
        } else if (word == "fldrslt") {
            state_.destination = Destination::kText;
            // The anchor is opened when this word comes first in its group, because that group's
            // closing brace will end it. link_ is emptied so that a later \fldrslt can't use the
            // same target again.
            if (!link_.empty() && atGroupStart) {
                closeSpan();
                para_ += "<a href=\"";
                for (char c : link_) appendEscaped(para_, static_cast<unsigned char>(c));
                para_ += "\">";
                state_.opensLink = true;
                link_.clear();
            }
        } else if (word == "red" || word == "green" || word == "blue") {
            const int component = static_cast<int>(value & 0xFF);
            (word == "red" ? current_.red : word == "green" ? current_.green : current_.blue) = component;
            current_.set = true;
        } else if (word == "b") {
            f.bold = value != 0;
        } else if (word == "i") {
            f.italic = value != 0;
        } else if (word == "ul") {
            f.underline = value != 0;
        } else if (word == "ulnone") {
            f.underline = false;
        } else if (word == "fs") {
            if (parameter && *parameter > 0 && *parameter <= kMaxHalfPoints) f.halfPoints = static_cast<int>(*parameter);
        } else if (word == "cf") {
            // Not checked here: styleOf() tests the index against the table when text uses it.
            f.color = static_cast<int>(value);
        } else if (word == "plain") {
            f = {};
        } else if (word == "pard") {
            alignment_.clear();
        } else if (word == "qc") {
            alignment_ = "center";
        } else if (word == "qr") {
            alignment_ = "right";
        } else if (word == "qj") {
            alignment_ = "justify";
        } else if (word == "ql") {
            alignment_.clear();
        } else if (word == "par") {
            lineOrParagraph(true);
        } else if (word == "line") {
            lineOrParagraph(false);
        } else if (word == "tab") {
            character('\t');
        } else if (word == "emdash") {
            character(0x2014);
        } else if (word == "endash") {
            character(0x2013);
        } else if (word == "bullet") {
            character(0x2022);
        } else if (word == "lquote") {
            character(0x2018);
        } else if (word == "rquote") {
            character(0x2019);
        } else if (word == "ldblquote") {
            character(0x201C);
        } else if (word == "rdblquote") {
            character(0x201D);
        } else if (word == "uc") {
            state_.unicodeSkip = static_cast<int>(std::clamp(value, 0L, kMaxUnicodeSkip));
        } else if (word == "u" && parameter) {
            // The parameter is a signed 16-bit number, so units above 32767 are written as
            // negatives: -10179 becomes 55357, which is 0xD83D.
            unicode(static_cast<char16_t>(*parameter < 0 ? *parameter + 65536 : *parameter));
            skip_ = state_.unicodeSkip;
        }
    }

    void unicode(char16_t unit) {
        if (unit >= 0xD800 && unit < 0xDC00) {
            highSurrogate_ = unit;
            return;
        }
        if (unit >= 0xDC00 && unit < 0xE000 && highSurrogate_) {
            // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200, which is 0x1F600.
            character(0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (unit - 0xDC00));
            highSurrogate_ = 0;
            return;
        }
        highSurrogate_ = 0;
        character(unit);
    }

    // Plain bytes, escapes and named characters such as \emdash all end here. The skip count is
    // tested before the destination, so fallback characters are dropped wherever they stand.
    void character(char32_t c) {
        if (skip_ > 0) {
            --skip_;
            return;
        }
        switch (state_.destination) {
            case Destination::kSkip: return;
            case Destination::kColorTable:
                // A semicolon ends an entry, even an empty one, because \cf counts entries from
                // zero. A table that starts with a semicolon thus has an unset entry 0, and the
                // first colour named after it is number 1.
                if (c == ';') {
                    colors_.push_back(current_);
                    current_ = {};
                }
                return;
            case Destination::kFieldInstruction: appendUtf8(instruction_, c); return;
            case Destination::kText:
            case Destination::kFieldResult: break;
        }
        openSpan();
        if (c == '\t') para_ += "&#9;";
        else appendEscaped(para_, c);
    }

    void lineOrParagraph(bool paragraph) {
        // A break inside a skipped group or a table must not add a paragraph to the output.
        if (state_.destination != Destination::kText && state_.destination != Destination::kFieldResult) return;
        if (!paragraph) {
            closeSpan();
            para_ += "<br>";
            return;
        }
        endParagraph(true);
    }

    // With `always`, an empty paragraph is kept and given a line break as content, so that two
    // \par in a row leave a blank line.
    void endParagraph(bool always) {
        closeSpan();
        if (!always && para_.empty()) return;
        html_ += "<p style=\"margin-top:0; margin-bottom:0;";
        if (!alignment_.empty()) html_ += " text-align:" + alignment_ + ";";
        html_ += "\">";
        html_ += para_.empty() ? "<br>" : para_;
        html_ += "</p>\n";
        para_.clear();
    }

    // The size is written each time, so the style is never empty. It is stored in half points: 24
    // gives 12pt and 25 gives 12.5pt.
    std::string styleOf(const CharacterFormat& f) const {
        std::string style;
        if (f.bold) style += "font-weight:bold;";
        if (f.italic) style += "font-style:italic;";
        if (f.underline) style += "text-decoration:underline;";
        char size[32];
        std::snprintf(size, sizeof size, "font-size:%gpt;", f.halfPoints / 2.0);
        style += size;
        // Index 0, an index outside the table and an entry without components add no colour and
        // leave the choice to the view.
        if (f.color > 0 && static_cast<std::size_t>(f.color) < colors_.size() && colors_[f.color].set) {
            char color[24];
            const Color& c = colors_[f.color];
            std::snprintf(color, sizeof color, "color:#%02x%02x%02x;", c.red, c.green, c.blue);
            style += color;
        }
        return style;
    }

    // Runs for each character of text, so formatting words with no text after them leave no empty
    // span. Comparing finished style strings keeps a run in one span even if a group with the same
    // look begins or ends within it.
    void openSpan() {
        const std::string style = styleOf(state_.format);
        if (spanOpen_ && style == spanStyle_) return;
        closeSpan();
        para_ += "<span style=\"" + style + "\">";
        spanStyle_ = style;
        spanOpen_ = true;
    }

    void closeSpan() {
        if (!spanOpen_) return;
        para_ += "</span>";
        spanOpen_ = false;
    }

    // HYPERLINK "target" (switches such as \l may follow); empty for other fields.
    static std::string linkTarget(const std::string& instruction) {
        // Takes what stands between the first two quotes after the keyword. If either quote is
        // absent the target is empty, and \fldrslt then writes its text without an anchor.
        const std::size_t keyword = instruction.find("HYPERLINK");
        if (keyword == std::string::npos) return {};
        const std::size_t open = instruction.find('"', keyword);
        const std::size_t close = open == std::string::npos ? open : instruction.find('"', open + 1);
        if (close == std::string::npos) return {};
        return instruction.substr(open + 1, close - open - 1);
    }

    struct Color {
        int red = 0;
        int green = 0;
        int blue = 0;
        // Tells black, given as three zeros, from an entry that names no colour.
        bool set = false;
    };

    std::string_view in_;
    std::size_t pos_ = 0;
    GroupState state_;
    std::vector<GroupState> stack_;
    bool groupStart_ = false;
    int skip_ = 0;
    char16_t highSurrogate_ = 0;
    std::vector<Color> colors_;
    Color current_;
    std::string instruction_;
    std::string link_;
    std::string alignment_;
    std::string para_;
    std::string html_;
    bool spanOpen_ = false;
    std::string spanStyle_;
};

}  // namespace

std::string htmlFromRtf(std::string_view rtf) { return Reader(rtf).read(); }

}  // namespace morvala::ui
