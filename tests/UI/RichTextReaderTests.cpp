/*
 * Feeds RTF text to htmlFromRtf and checks the HTML that comes back. The tests of small snippets
 * compare the whole output character by character, so any change in attribute order or spacing
 * fails them. The help texts that ship with the program are instead searched for telling pieces.
 * No state is shared between the tests, so they can run in any order.
 */
#include "UI/Preferences/RichTextReader.h"

#include <gtest/gtest.h>

#include "tests/Preferences/PreferencesRig.h"

namespace morvala {
namespace {

using ui::htmlFromRtf;

// The space after \ansi ends that control word and is swallowed with it. Without it the snippet
// "plain" would run on into the word.
std::string body(const std::string& rtf) { return htmlFromRtf("{\\rtf1\\ansi " + rtf + "}"); }

TEST(RichTextReader, ReadsTheFormattingTheHelpTextsUse) {
    struct Case {
        const char* rtf;
        const char* html;
    };
    const Case cases[] = {
        {"plain", "<span style=\"font-size:12pt;\">plain</span>"},
        {"{\\b bold} \\i it\\i0", "<span style=\"font-weight:bold;font-size:12pt;\">bold</span><span style=\"font-size:12pt;\"> </span>"
                                  "<span style=\"font-style:italic;font-size:12pt;\">it</span>"},
        {"\\fs18 small", "<span style=\"font-size:9pt;\">small</span>"},
        {"{\\colortbl;\\red0\\green122\\blue255;}\\cf1 blue", "<span style=\"font-size:12pt;color:#007aff;\">blue</span>"},
        {"caf\\u233?", "<span style=\"font-size:12pt;\">caf\xc3\xa9</span>"},
        {"\\uc0\\u8217 s", "<span style=\"font-size:12pt;\">\xe2\x80\x99s</span>"},
        {"\\u-10179?\\u-8704?", "<span style=\"font-size:12pt;\">\xf0\x9f\x98\x80</span>"},
        {"\\'93q\\'94", "<span style=\"font-size:12pt;\">\xe2\x80\x9cq\xe2\x80\x9d</span>"},
        {"a < b \\{ \\} \\\\", "<span style=\"font-size:12pt;\">a &lt; b { } \\</span>"},
        {"{\\fonttbl{\\f0 Helvetica;}}{\\*\\generator Writer;}{\\info{\\title T}}x", "<span style=\"font-size:12pt;\">x</span>"},
        {"{\\field{\\*\\fldinst{HYPERLINK \"http://www.bluez.org/\"}}{\\fldrslt{\\ul site}}}",
         "<a href=\"http://www.bluez.org/\"><span style=\"text-decoration:underline;font-size:12pt;\">site</span></a>"},
        {"one\\line two", "<span style=\"font-size:12pt;\">one</span><br><span style=\"font-size:12pt;\">two</span>"},
        {"\\unknownword3 kept", "<span style=\"font-size:12pt;\">kept</span>"},
    };
    for (const Case& c : cases) {
        const std::string html = body(c.rtf);
        // None of the snippets has a \par, yet each must still come out as one closed paragraph.
        // The RTF is printed on failure to show which case it was.
        EXPECT_EQ(html, std::string("<p style=\"margin-top:0; margin-bottom:0;\">") + c.html + "</p>\n") << c.rtf;
    }
}

TEST(RichTextReader, ParagraphsKeepTheirAlignment) {
    // \pard resets the alignment, so the second paragraph has no text-align. The closing \par ends
    // that paragraph and must not add an empty third one.
    EXPECT_EQ(body("\\qc one\\par\\pard two\\par"),
              "<p style=\"margin-top:0; margin-bottom:0; text-align:center;\"><span style=\"font-size:12pt;\">one</span></p>\n"
              "<p style=\"margin-top:0; margin-bottom:0;\"><span style=\"font-size:12pt;\">two</span></p>\n");
}

TEST(RichTextReader, NonRtfAndBrokenTextLoseNothingElse) {
    EXPECT_EQ(htmlFromRtf("just text"), "");
    EXPECT_EQ(htmlFromRtf(""), "");
    // Unbalanced groups and a cut-off escape end the text without reading past it.
    EXPECT_EQ(body("{\\b open"), "<p style=\"margin-top:0; margin-bottom:0;\"><span style=\"font-weight:bold;font-size:12pt;\">open</span></p>\n");
    EXPECT_EQ(htmlFromRtf("{\\rtf1 x}}}\\'"), "<p style=\"margin-top:0; margin-bottom:0;\"><span style=\"font-size:12pt;\">x</span></p>\n");
    // Escapes that are not what they claim to be are dropped, the text around them kept.
    const std::string kept = "<p style=\"margin-top:0; margin-bottom:0;\"><span style=\"font-size:12pt;\">ab</span></p>\n";
    // zz is not a hexadecimal number, so just the escape's own two characters go and both letters
    // stay.
    EXPECT_EQ(body("a\\'zzb"), "<p style=\"margin-top:0; margin-bottom:0;\"><span style=\"font-size:12pt;\">azzb</span></p>\n");
    // A number too large to hold drops the whole control word with its digits and the space after
    // it. The size therefore stays at 12pt.
    EXPECT_EQ(body("a\\fs999999999999999999999 b"), kept);
    EXPECT_EQ(body("a\\u99999999999999999999 b"), kept);
}

TEST(RichTextReader, TheShippedTextsReadCompletely) {
    for (const char* name : {"DevicesNote.rtf", "NeedHelp.rtf"}) {
        const std::string html = htmlFromRtf(test::preferencesResourceBytes(name));
        // Adds the file's name to any failure in the rest of the loop body, since both files go
        // through the same checks.
        SCOPED_TRACE(name);
        EXPECT_NE(html.find("font-weight:bold"), std::string::npos);
        EXPECT_NE(html.find("font-style:italic"), std::string::npos);
        EXPECT_NE(html.find("\xe2\x80\x99"), std::string::npos) << "the apostrophe escape";
        EXPECT_EQ(html.find('\\'), std::string::npos) << "no control word leaks";
        EXPECT_EQ(html.find("Helvetica"), std::string::npos);
        EXPECT_EQ(html.find("\xe2\x80\x99?"), std::string::npos) << "the escape's fallback character is skipped";
    }
    // The link, the centred text and the colour are required of this file alone.
    const std::string help = htmlFromRtf(test::preferencesResourceBytes("NeedHelp.rtf"));
    EXPECT_NE(help.find("<a href=\"http://www.bluez.org/\">"), std::string::npos);
    EXPECT_NE(help.find("text-align:center"), std::string::npos);
    EXPECT_NE(help.find("color:#007aff"), std::string::npos);
}

}  // namespace
}  // namespace morvala
