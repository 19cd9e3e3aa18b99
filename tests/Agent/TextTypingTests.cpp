/*
 * Checks how the input controller turns a text into keyboard reports: which key and modifiers each
 * UTF-16 unit gets, which units are replaced or skipped, and when the reports go out. A text
 * passes through the substitutions, then a search of the current keyboard layout, then a press and
 * a release on the interrupt channel, and ends with one all-zero report. The fixture joins the
 * controller to a simulated link, clock, pasteboard, hot key center and layout source. Reports
 * pile up on the link's host, so a test that types twice must either clear them or expect both
 * texts. A derived fixture adds replacement tables read from the bundle.
 */
#include <gtest/gtest.h>

#include "Agent/InputController.h"
#include "Common/Device.h"
#include "Foundation/HotKeyDictionary.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimInputSources.h"
#include "Platform/Sim/SimPasteboard.h"
#include "tests/Support/FakeInputWindow.h"
#include "tests/Support/InputControllerPorts.h"
#include "tests/Support/KeyboardLink.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/SimProgram.h"
#include "tests/Support/TestLayouts.h"

namespace morvala {
namespace {

using Pairs = std::vector<test::KeyboardLink::Pair>;
using Lines = std::vector<std::string>;

// Table 0 gives 'a' on key 0x00; table 1, first selected by Shift (0x02), gives 'B' on 0x0B.
uchr::Layout exampleLayout() {
    uchr::Layout l;
    // The index is the modifier combination and the value is the table it selects: 0 and 1 give
    // table 0, 2 and 3 give table 1. The expected modifier byte for 'B' is therefore 0x02, the
    // lowest index that leads to table 1.
    l.tableForCombination = {0, 0, 1, 1};
    // Every key starts without output, so a character not set below cannot be found and is
    // skipped.
    l.tables.assign(2, std::vector<std::uint16_t>(128, uchr::kNoOutput));
    l.tables[0][0x00] = 'a';
    l.tables[1][0x0B] = 'B';
    // These two keys are the targets of the common substitutions. Key 0x1B is sent as usage 0x2D
    // and key 0x32 as usage 0x35.
    l.tables[0][0x1B] = '-';
    l.tables[0][0x32] = '`';
    return l;
}

class TextTyping : public ::testing::Test {
protected:
    // The hot key entry must be in the configuration before registerAltHotkeys() reads it. The
    // capture lives until the constructor ends and so takes in what the registration logs.
    TextTyping() {
        controller.setWindow(&window);
        controller.awakeFromNib();
        controller.setChannelInt(link.interrupt);
        Value e = Value::dictionary();
        e.set("action", "PasteHotkey");
        e.set("title", "Paste");
        e.set("dictionary", makeHotKeyDictionary({mac_key::kV, modifier_flags::kCommand | modifier_flags::kOption, "v"}));
        e.set("data", 0);
        program.config.setValue(Value(Array{e}), "altHotKeys");
        test::LogCapture quiet;
        controller.registerAltHotkeys();
        controller.setDevice(Device::device());
        sources.current = test::sourceWith(exampleLayout());
    }
    // Types a text to its end and gives the reports with their times since the call.
    std::vector<std::tuple<int, int, std::uint64_t>> type(const std::string& text) {
        const std::uint64_t start = link.dispatch.now();
        controller.processString(text);
        // Long enough for the longest text used here: 1024 characters take 300 + 1024 * 40 + 100
        // ms, a little over 41 s.
        link.dispatch.advanceSeconds(60);
        std::vector<std::tuple<int, int, std::uint64_t>> out;
        // Byte 2 of a report holds the modifiers and byte 4 the key. The clock counts nanoseconds,
        // and the division gives milliseconds.
        for (const auto& w : link.host->writes()) out.emplace_back(w.bytes[2], w.bytes[4], (w.time - start) / 1'000'000);
        return out;
    }
    Pairs typed(const std::string& text) {
        type(text);
        return link.reports();
    }

    test::SimMachine machine;
    test::SimProgram program{machine};
    test::KeyboardLink link;
    sim::SimInputSources sources{link.dispatch};
    sim::SimPasteboard pasteboard;
    sim::SimHotKeys center;
    sim::SimBundle bundle;
    test::InputControllerPorts ports;
    // Declared after the objects whose addresses it receives: members are built in this order and
    // destroyed in reverse, so the controller goes before they do.
    InputController controller{ports.parts(link.dispatch, {.config = &program.config,
                                                           .hotKeys = &center,
                                                           .pasteboard = &pasteboard,
                                                           .inputSources = &sources,
                                                           .bundle = &bundle})};
    test::FakeInputWindow window{&controller};
};

TEST_F(TextTyping, TypesEachCharacterWithItsCombinationAtTheGivenPace) {
    using R = std::tuple<int, int, std::uint64_t>;
    // The first press comes 300 ms after the request, its release 10 ms later, and the next press
    // 40 ms after the previous one. The final report follows 100 ms after the last 40 ms slot: 300
    // + 2 * 40 + 100 = 480. Releasing 'B' leaves 0x02 in the modifier byte, and the final report
    // clears it.
    EXPECT_EQ(type("aB"), (std::vector<R>{{0x00, 0x04, 300}, {0x00, 0x00, 310}, {0x02, 0x05, 340}, {0x02, 0x00, 350},
                                          {0x00, 0x00, 480}}));
    EXPECT_EQ(controller.modifiers(), 0);
    EXPECT_EQ(controller.keycode(), 0);
}

TEST_F(TextTyping, PastingAndTheIndicatorLastFromTheRequestToTheFinalRelease) {
    auto& d = link.dispatch;
    controller.processString("");
    EXPECT_FALSE(controller.pasting());  // set on the main queue, not by the caller
    d.runPending();
    EXPECT_TRUE(controller.pasting());
    EXPECT_TRUE(window.view.typing());
    // An empty text has no character slots, which leaves 300 + 100 = 400 ms. One millisecond
    // earlier the paste must still be running.
    d.advance(milliseconds(399));
    EXPECT_TRUE(controller.pasting());
    EXPECT_TRUE(link.reports().empty());
    d.advance(milliseconds(1));
    EXPECT_FALSE(controller.pasting());
    EXPECT_EQ(window.view.typingChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(link.reports(), (Pairs{{0x00, 0x00}}));
}

TEST_F(TextTyping, CommonSubstitutionsReplaceDashesAndTheRightQuote) {
    // Passing true makes the capture include the lines that name typed characters. A default
    // capture leaves them out, as a later test checks.
    test::LogCapture log(true);
    EXPECT_EQ(typed("\u2014\u2019\u2013"),
              (Pairs{{0x00, 0x2D}, {0x00, 0x00}, {0x00, 0x35}, {0x00, 0x00}, {0x00, 0x2D}, {0x00, 0x00}, {0x00, 0x00}}));
    EXPECT_EQ(log.lines(), (Lines{"common: '\u2014' (0x2014) -> '-' (0x2d)", "common: '\u2019' (0x2019) -> '`' (0x60)",
                                  "common: '\u2013' (0x2013) -> '-' (0x2d)"}));
}

TEST_F(TextTyping, ACharacterWithoutAKeyIsSkippedWithoutAPause) {
    test::LogCapture log(true);
    using R = std::tuple<int, int, std::uint64_t>;
    // The missing character takes no 40 ms slot: 'a' is still pressed at 300, and the end comes at
    // 300 + 40 + 100 = 440.
    EXPECT_EQ(type("\u00e9a"), (std::vector<R>{{0x00, 0x04, 300}, {0x00, 0x00, 310}, {0x00, 0x00, 440}}));
    EXPECT_EQ(log.lines(), (Lines{"Unable to find keycode for unichar '\u00e9'(0xe9)"}));
}

TEST_F(TextTyping, EachHalfOfASurrogatePairIsLookedUpAlone) {
    test::LogCapture log(true);
    // The character is the UTF-16 pair D83D DE00. Neither half has a key, so the closing report is
    // the only one, and the log has a line for each half.
    EXPECT_EQ(typed("\U0001F600"), (Pairs{{0x00, 0x00}}));
    const Lines lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("(0xd83d)"), std::string::npos);
    EXPECT_NE(lines[1].find("(0xde00)"), std::string::npos);
}

TEST_F(TextTyping, TypedCharactersStayOutOfTheDefaultLog) {
    test::LogCapture log;
    // The text has one character that is substituted and one that has no key, so both kinds of
    // line would show up here.
    typed("\u2014\u00e9");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TextTyping, EachFailureOfTheLayoutServiceSkipsTheCharacterWithItsLine) {
    struct Case {
        const char* name;
        std::shared_ptr<InputSource> source;
        const char* line;
    };
    const Case cases[] = {
        {"no source", nullptr, "Unable to get current keyboard input source"},
        {"no layout data", std::make_shared<sim::SimInputSource>(std::nullopt, Lines{"en"}),
         "Unable to get Unicode layout data from current keyboard input source"},
        {"empty layout data", std::make_shared<sim::SimInputSource>(Data{}, Lines{"en"}),
         "Unable to get Unicode layout data from current keyboard input source"},
        {"data without bytes", std::make_shared<sim::SimInputSource>(uchr::encode(exampleLayout()), Lines{"en"}, true),
         "Bad arguments"},
    };
    for (const Case& c : cases) {
        // A link, source and controller of its own for each case, so the reports and the log hold
        // nothing from the case before.
        test::KeyboardLink l;
        sim::SimInputSources s{l.dispatch};
        s.current = c.source;
        test::InputControllerPorts p;
        InputController ic{p.parts(l.dispatch, {.inputSources = &s})};
        ic.setChannelInt(l.interrupt);
        test::LogCapture log(true);
        ic.processString("a");
        l.dispatch.advanceSeconds(1);
        // The service's own line comes first, then the usual line for a character without a key. A
        // failed lookup does not stop the text, so the closing report is still sent.
        EXPECT_EQ(log.lines(), (Lines{c.line, "Unable to find keycode for unichar 'a'(0x61)"})) << c.name;
        EXPECT_EQ(l.reports(), (Pairs{{0x00, 0x00}})) << c.name;
    }
}

TEST_F(TextTyping, KeyCodesBeyondTheTableAreSentAsUsage0xFF) {
    uchr::Layout l = exampleLayout();
    for (auto& t : l.tables) t.resize(200, uchr::kNoOutput);
    // Key 150 is 0x96, past the 128 codes of a usual table. The layout search finds it, but it has
    // no usage of its own, so 0xFF goes out and the log gives the code.
    l.tables[0][150] = 'Z';
    sources.current = test::sourceWith(l);
    test::LogCapture log(true);
    EXPECT_EQ(typed("Z"), (Pairs{{0x00, 0xFF}, {0x00, 0x00}, {0x00, 0x00}}));
    EXPECT_EQ(log.lines(), (Lines{"Strange code of unichar 'Z': 0x96"}));
}

TEST_F(TextTyping, ACharacterOnlyInATableThatNoCombinationSelectsIsSkipped) {
    uchr::Layout l = exampleLayout();
    l.tables.push_back(std::vector<std::uint16_t>(128, uchr::kNoOutput));
    // No entry of tableForCombination is 2, so no modifiers lead to this table. The 'B' after it
    // shows that typing goes on.
    l.tables[2][0x07] = 'x';
    sources.current = test::sourceWith(l);
    test::LogCapture log(true);
    EXPECT_EQ(typed("xB"), (Pairs{{0x02, 0x05}, {0x02, 0x00}, {0x00, 0x00}}));
    EXPECT_EQ(log.lines(), (Lines{"Unable to find keycode for unichar 'x'(0x78)"}));
}

TEST_F(TextTyping, TheLayoutIsFetchedForEveryCharacter) {
    controller.processString("aaa");
    link.dispatch.advance(milliseconds(300));
    // At 300 ms the first character has been looked up. The other two follow at 340 and 380 ms,
    // which makes three copies after the next 80 ms.
    EXPECT_EQ(sources.copies, 1);
    link.dispatch.advance(milliseconds(80));
    EXPECT_EQ(sources.copies, 3);

    // A change of layout takes effect at the next character.
    sources.current = test::sourceWith(test::lettersLayout());
    // The new text is requested at 380 ms, before the first one's closing report at 520 ms, yet
    // its keys come after that report. The list begins with the seven reports of "aaa" because
    // nothing was cleared.
    EXPECT_EQ(typed("Bb"), (Pairs{{0x00, 0x04}, {0x00, 0x00}, {0x00, 0x04}, {0x00, 0x00}, {0x00, 0x04}, {0x00, 0x00},
                                  {0x00, 0x00}, {0x02, 0x05}, {0x02, 0x00}, {0x00, 0x05}, {0x00, 0x00}, {0x00, 0x00}}));
}

TEST_F(TextTyping, AConnectionThatEndsWhileTypingSkipsTheRemainingWrites) {
    // Passes lookups on to the fixture's sources, but takes the interrupt channel away during the
    // second one, so the connection ends between finding a key and sending it.
    class DroppingSources final : public InputSources {
    public:
        explicit DroppingSources(InputSources& inner) : inner_(inner) {}
        // Set after construction because the controller needs its input sources first. It must be
        // called before any typing, since the second lookup uses the pointer unchecked.
        void drop(InputController& c) { c_ = &c; }
        std::shared_ptr<InputSource> copyCurrentKeyboardInputSource() override {
            if (++calls_ == 2) c_->setChannelInt(nullptr);
            return inner_.copyCurrentKeyboardInputSource();
        }
        void setSelectedKeyboardInputSourceChangedHandler(std::function<void()>) override {}

    private:
        InputSources& inner_;
        InputController* c_ = nullptr;
        int calls_ = 0;
    } dropping(sources);
    InputController dropped{ports.parts(link.dispatch, {.inputSources = &dropping})};
    dropping.drop(dropped);
    dropped.awakeFromNib();
    dropped.setChannelInt(link.interrupt);
    dropped.setDevice(Device::device());
    dropped.processString("aaa");
    // The characters are still paced as if they were sent: 300 + 3 * 40 + 100 ms.
    link.dispatch.advance(milliseconds(519));
    EXPECT_TRUE(dropped.pasting());
    link.dispatch.advance(milliseconds(1));
    EXPECT_FALSE(dropped.pasting());
    // The first character went out at 300 and 310 ms, before the lookup at 340 ms cut the channel.
    // Even the closing report is missing.
    EXPECT_EQ(link.reports(), (Pairs{{0x00, 0x04}, {0x00, 0x00}}));
}

TEST_F(TextTyping, ThePasteHotkeyTypesUpTo1024UnitsAndIgnoresRequestsWhileTyping) {
    pasteboard.text = std::string(1024, 'a');
    ASSERT_TRUE(center.press("PasteHotkey"));
    link.dispatch.runPending();
    ASSERT_TRUE(controller.pasting());
    // The text was taken when typing began, so neither this change nor the second press may bring
    // a 'B' into the reports.
    pasteboard.text = "B";
    center.press("PasteHotkey");  // ignored: no modifier held
    link.dispatch.advanceSeconds(60);
    const Pairs reports = link.reports();
    // A press and a release for each of the 1024 characters, plus the closing report.
    ASSERT_EQ(reports.size(), 2 * 1024u + 1);
    // Index 2046 is 2 * 1023, the press of the last character, still an 'a'.
    EXPECT_EQ(reports[2046], (test::KeyboardLink::Pair{0x00, 0x04}));
    EXPECT_EQ(reports.back(), (test::KeyboardLink::Pair{0x00, 0x00}));
    EXPECT_TRUE(controller.stringToPaste().empty());

    // One unit over the limit refuses the whole text instead of cutting it: the report count stays
    // as it was and the window shows an error.
    pasteboard.text = std::string(1025, 'a');
    center.press("PasteHotkey");
    link.dispatch.advanceSeconds(60);
    EXPECT_EQ(link.reports().size(), 2 * 1024u + 1);
    EXPECT_EQ(window.view.errors, (Lines{"The clipboard holds more than 1024 characters"}));
}

// The agent's bundle with a UnicharMaps.plist of this test's own.
class UnicharMaps : public TextTyping {
protected:
    // Gives '"' and 'o' a key, because the replacements in the "de" table would otherwise be
    // skipped. The order of the languages matters: "de" comes first.
    UnicharMaps() {
        uchr::Layout l = exampleLayout();
        l.tables[0][0x01] = '"';
        l.tables[0][0x02] = 'o';
        sources.current = test::sourceWith(l, {"de", "en"});
    }
    void write(const std::string& text) { bundle.setResource("UnicharMaps.plist", text); }
};

// The "de" table covers a plain replacement, one of two characters, one that the common
// substitutions would turn back into a dash, and an empty one. The "en" entry would turn 'a' into
// 'B' if it were used.
const char* const kMaps = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>de</key><dict>
    <key>&#x201E;</key><string>"</string>
    <key>&#xF6;</key><string>oe</string>
    <key>-</key><string>&#x2014;</string>
    <key>x</key><string></string>
  </dict>
  <key>en</key><dict><key>a</key><string>B</string></dict>
</dict></plist>)";

TEST_F(UnicharMaps, TheFirstLanguagePicksTheTableAndItsFirstUnitIsTyped) {
    write(kMaps);
    test::LogCapture log(true);
    // The en table is not used: only the first language counts. A replacement is not replaced again.
    EXPECT_EQ(typed("\u201E\u00F6a-"), (Pairs{{0x00, 0x16}, {0x00, 0x00}, {0x00, 0x07}, {0x00, 0x00}, {0x00, 0x04},
                                                   {0x00, 0x00}, {0x00, 0x00}}));
    EXPECT_EQ(log.lines(),
              (Lines{"de: '\u201E' (0x201e) -> '\"' (0x22)", "de: '\u00F6' (0xf6) -> 'o' (0x6f)",
                     "de: '-' (0x2d) -> '\u2014' (0x2014)",
                     "Unable to find keycode for unichar '-'(0x2d)"}));
}

TEST_F(UnicharMaps, AnEmptyReplacementOrAnUnknownLanguageReplacesNothing) {
    write(kMaps);
    uchr::Layout l = exampleLayout();
    l.tables[0][0x07] = 'x';
    sources.current = test::sourceWith(l, {"de"});
    // The usage 0x1B is that of 'x' itself on key 0x07, so the empty replacement neither changes
    // nor drops the character.
    EXPECT_EQ(typed("x"), (Pairs{{0x00, 0x1B}, {0x00, 0x00}, {0x00, 0x00}}));
    link.host->clearWrites();
    sources.current = test::sourceWith(exampleLayout(), {"fr"});
    EXPECT_EQ(typed("a"), (Pairs{{0x00, 0x04}, {0x00, 0x00}, {0x00, 0x00}}));
    link.host->clearWrites();
    // With no language at all there is no table to pick, and the text is typed unchanged.
    sources.current = test::sourceWith(exampleLayout(), {});
    EXPECT_EQ(typed("a"), (Pairs{{0x00, 0x04}, {0x00, 0x00}, {0x00, 0x00}}));
}

TEST_F(UnicharMaps, TheFileIsReadAgainWhileMissingAndThenKept) {
    EXPECT_EQ(typed("\u00F6"), (Pairs{{0x00, 0x00}}));
    // A file that cannot be parsed is not kept either: the valid one written next is still read.
    write("not a property list");
    link.host->clearWrites();
    EXPECT_EQ(typed("\u00F6"), (Pairs{{0x00, 0x00}}));
    write(kMaps);
    link.host->clearWrites();
    EXPECT_EQ(typed("\u00F6"), (Pairs{{0x00, 0x07}, {0x00, 0x00}, {0x00, 0x00}}));
    // Once a valid file has been read its tables stay in use, so taking the file away changes
    // nothing.
    bundle.removeResource("UnicharMaps.plist");
    link.host->clearWrites();
    EXPECT_EQ(typed("\u00F6"), (Pairs{{0x00, 0x07}, {0x00, 0x00}, {0x00, 0x00}}));
}

}  // namespace
}  // namespace morvala
