// Paste typing beyond one chord on fixture layouts: dead keys, level keys, Unicode entry, and
// the feedback of a paste (what was skipped, progress, Escape).
#include <gtest/gtest.h>

#include "Agent/InputController.h"
#include "Common/Device.h"
#include "Foundation/MacKeyCodes.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimInputSources.h"
#include "tests/Support/FakeInputWindow.h"
#include "tests/Support/InputControllerPorts.h"
#include "tests/Support/KeyboardLink.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestLayouts.h"

namespace morvala {
namespace {

using Pairs = std::vector<test::KeyboardLink::Pair>;
using Timed = std::vector<std::tuple<int, int, std::uint64_t>>;
using Lines = std::vector<std::string>;

constexpr std::uint16_t kDeadAcuteKey = mac_key::kLeftBracket;  // usage 0x2F
constexpr std::uint16_t kEKey = mac_key::kE;                     // usage 0x08

// Table 0: 'a', space, a dead acute that enters state 1, and 'e', which gives é in state 1;
// table 1 (Shift): 'E', which gives É in state 1. State 1 ends in the spacing acute.
uchr::Layout deadKeyLayout() {
    uchr::Layout l;
    // The index is the modifier combination: values 0 and 1 use table 0, values 2 and 3 use table
    // 1, so the bit worth 2 is Shift.
    l.tableForCombination = {0, 0, 1, 1};
    // Every key code starts without output, so a character not set below, such as z or the grave
    // accent, cannot be typed on this layout. Several tests depend on that.
    l.tables.assign(2, std::vector<std::uint16_t>(128, uchr::kNoOutput));
    l.tables[0][mac_key::kA] = 'a';
    l.tables[0][mac_key::kSpace] = ' ';
    // The low bits of a state-record entry are an index into records below: 0 for the dead acute,
    // 1 for e, 2 for E.
    l.tables[0][kDeadAcuteKey] = uchr::kOutputStateRecord | 0;
    l.tables[0][kEKey] = uchr::kOutputStateRecord | 1;
    l.tables[1][kEKey] = uchr::kOutputStateRecord | 2;
    l.tables[0][mac_key::kQuote] = '\'';
    // Each record gives the output when no dead key is pending, the state to enter, and the
    // outputs for pending states. Record 0 outputs nothing and enters state 1; the E key then
    // finds state 1 in record 1 and gives é instead of e.
    l.records = {{uchr::kNoOutput, 1, {}}, {u'e', 0, {{1, u'\u00e9'}}}, {u'E', 0, {{1, u'\u00c9'}}}};
    // State 0 has no terminator, so index 0 belongs to state 1.
    l.terminators = {u'\u00b4'};
    return l;
}

// Runs the controller on simulated time: text goes in through processString, and the reports it
// sends on the interrupt channel are read back from the link's host. The default layout is
// deadKeyLayout; a test that needs another replaces sources.current.
class PasteTyping : public ::testing::Test {
protected:
    PasteTyping() {
        controller.setWindow(&window);
        controller.awakeFromNib();
        controller.setChannelInt(link.interrupt);
        controller.setDevice(device);
        sources.current = test::sourceWith(deadKeyLayout());
    }
    // Returns modifier byte, first key and milliseconds since the call for each write. Writes pile
    // up across calls, so a test that compares a second paste has to call clearWrites first.
    Timed type(const std::string& text) {
        const std::uint64_t start = link.dispatch.now();
        controller.processString(text);
        link.dispatch.advanceSeconds(60);
        Timed out;
        for (const auto& w : link.host->writes()) out.emplace_back(w.bytes[2], w.bytes[4], (w.time - start) / 1'000'000);
        return out;
    }
    Pairs typed(const std::string& text) {
        type(text);
        return link.reports();
    }

    // Declaration order matters: the controller is built from the link, sources, bundle and ports,
    // so they come before it, and the window takes the controller's address.
    test::KeyboardLink link;
    sim::SimInputSources sources{link.dispatch};
    sim::SimBundle bundle;
    test::InputControllerPorts ports;
    InputController controller{ports.parts(link.dispatch, {.inputSources = &sources, .bundle = &bundle})};
    test::FakeInputWindow window{&controller};
    std::shared_ptr<Device> device = Device::device();
};

// The first press comes after a 300 ms pause, each release 10 ms after its press, and the next
// press 30 ms later. The last chord starts at 460, its slot ends at 500, and the closing release
// follows 100 ms later at 600. Shift goes with the base key only, not with the dead key.
TEST_F(PasteTyping, ADeadKeySequenceIsTheDeadKeyThenTheBaseKeyEachAtTheChordPace) {
    EXPECT_EQ(type("\u00e9\u00c9a"), (Timed{{0x00, 0x2F, 300}, {0x00, 0x00, 310}, {0x00, 0x08, 340}, {0x00, 0x00, 350},
                                              {0x00, 0x2F, 380}, {0x00, 0x00, 390}, {0x02, 0x08, 420}, {0x02, 0x00, 430},
                                              {0x00, 0x04, 460}, {0x00, 0x00, 470}, {0x00, 0x00, 600}}));
}

// Space uses up the pending acute, so the e after it stays a plain e. Without the space the host
// would combine the two into é.
TEST_F(PasteTyping, TheSpacingAccentIsTheDeadKeyThenSpaceAndTheDeadKeyAloneIsNeverPressed) {
    EXPECT_EQ(typed("\u00b4e"), (Pairs{{0x00, 0x2F}, {0x00, 0x00}, {0x00, 0x2C}, {0x00, 0x00}, {0x00, 0x08}, {0x00, 0x00},
                                       {0x00, 0x00}}));
}

// Two substitutions run in turn: the curly quote becomes a grave, and as this layout has no key
// for the grave, that becomes an apostrophe, usage 0x34.
TEST_F(PasteTyping, TheRightQuoteIsAnApostropheWhereTheGraveIsNoPlainCharacter) {
    test::LogCapture log(true);
    EXPECT_EQ(typed("\u2019"), (Pairs{{0x00, 0x34}, {0x00, 0x00}, {0x00, 0x00}}));
    EXPECT_EQ(log.lines(), (Lines{"common: '\u2019' (0x2019) -> '`' (0x60)", "common: '`' (0x60) -> ''' (0x27)"}));
}

TEST_F(PasteTyping, ALevelKeyIsHeldInTheFirstSlotWithTheCharactersKey) {
    uchr::Layout withCaps = deadKeyLayout();
    withCaps.tables[0][mac_key::kQ] = '@';
    withCaps.tables[0][mac_key::kCapsLock] = uchr::kNoOutput;
    // The base layout has no @; it exists only in the layout paired with Caps Lock, which applies
    // while that key is held.
    sources.current = std::make_shared<sim::SimInputSource>(uchr::encode(deadKeyLayout()),
                                                            std::vector<std::pair<std::uint16_t, Data>>{
                                                                {mac_key::kCapsLock, uchr::encode(withCaps)}},
                                                            std::vector<std::string>{"de"});
    type("@a");
    // The level key goes down alone first, then Q joins it in the second slot, and one report
    // releases both. The a that follows is back in the first slot with no level key.
    EXPECT_EQ(link.twoKeyReports(), (std::vector<test::KeyboardLink::TwoKeys>{
                                        {0x00, 0x39, 0x00}, {0x00, 0x39, 0x14}, {0x00, 0x00, 0x00},
                                        {0x00, 0x04, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}}));
}

TEST_F(PasteTyping, UnicodeEntryTypesWhatTheLayoutLacksOnlyForADeviceThatChoseIt) {
    sources.current = test::sourceWith(test::lettersLayout());
    // A paste in which everything is skipped still sends the closing release.
    EXPECT_EQ(typed("\u20ac"), (Pairs{{0x00, 0x00}}));
    link.host->clearWrites();
    // The skipped euro sign left an error line, which would make the check for no errors below
    // fail.
    window.view.errors.clear();

    // The controller already holds this device, and the change applies to the next paste without
    // another setDevice.
    device->setUnicodeEntry(true);
    // Control+Shift+U, 2 0 a c, Space; an emoji is one code point.
    EXPECT_EQ(typed("\u20ac\U0001F600"),
              (Pairs{{0x03, 0x18}, {0x03, 0x00}, {0x00, 0x1F}, {0x00, 0x00}, {0x00, 0x27}, {0x00, 0x00}, {0x00, 0x04},
                     {0x00, 0x00}, {0x00, 0x06}, {0x00, 0x00}, {0x00, 0x2C}, {0x00, 0x00},
                     {0x03, 0x18}, {0x03, 0x00}, {0x00, 0x1E}, {0x00, 0x00}, {0x00, 0x09}, {0x00, 0x00}, {0x00, 0x23},
                     {0x00, 0x00}, {0x00, 0x27}, {0x00, 0x00}, {0x00, 0x27}, {0x00, 0x00}, {0x00, 0x2C}, {0x00, 0x00},
                     {0x00, 0x00}}));
    EXPECT_TRUE(window.view.errors.empty());

    // A layout without the digits cannot spell the code: the character is skipped.
    link.host->clearWrites();
    sources.current = test::sourceWith(deadKeyLayout());
    EXPECT_EQ(typed("\u20ac"), (Pairs{{0x00, 0x00}}));
}

TEST_F(PasteTyping, AfterThePasteTheErrorLineSaysHowManyCharactersWereSkipped) {
    controller.processString("\u20acz\U0001F600a");  // a surrogate pair is one character
    // Only a has a key, and skipped characters take up no time: press at 300, release at 310, slot
    // over at 340, closing release at 440. The error line appears with that release, so 439 is one
    // millisecond too early.
    link.dispatch.advance(milliseconds(439));
    EXPECT_TRUE(window.view.errors.empty());  // not before the final release
    link.dispatch.advance(milliseconds(1));
    EXPECT_EQ(window.view.errors, (Lines{"3 characters could not be typed in this layout"}));
    // The count starts again with each paste, and one skipped character gets the singular wording.
    type("\u20ac");
    EXPECT_EQ(window.view.errors.back(), "1 character could not be typed in this layout");
    // A paste with nothing skipped adds no line, so the two earlier ones remain.
    type("a");
    EXPECT_EQ(window.view.errors.size(), 2u);
}

TEST_F(PasteTyping, EscapeStopsAPasteWithAllKeysReleasedAtOnceAndOneLogLine) {
    controller.processString(std::string(10, 'a'));
    controller.processString("aa");  // waits for the first text, and is dropped with it
    // The fourth press is at 420 and its release at 430, so 425 falls between them.
    link.dispatch.advance(milliseconds(300 + 3 * 40 + 5));  // the fourth key is down
    EXPECT_EQ(link.reports().back(), (test::KeyboardLink::Pair{0x00, 0x04}));
    test::LogCapture log(true);
    controller.processEvent(test::keyDown(mac_key::kEscape));
    // Runs what is due without moving the clock, which shows that the release does not wait for
    // the 10 ms of the chord.
    link.dispatch.runPending();
    EXPECT_EQ(link.reports().back(), (test::KeyboardLink::Pair{0x00, 0x00}));
    EXPECT_FALSE(controller.pasting());
    // The key that was down counts as typed, so 10 - 4 leaves 6; the two waiting characters are
    // not in the count.
    EXPECT_EQ(log.lines(), (Lines{"Typing stopped with Escape: 6 of 10 characters not typed"}));
    const std::size_t sent = link.reports().size();
    link.dispatch.advanceSeconds(5);
    // Neither the rest of the first text, nor the waiting one, nor a second closing release
    // arrives later.
    EXPECT_EQ(link.reports().size(), sent);

    // The live keyboard works again; other keys during a paste are refused as before.
    controller.processEvent(test::keyDown(mac_key::kA));
    EXPECT_EQ(link.reports().back(), (test::KeyboardLink::Pair{0x00, 0x04}));
    controller.processEvent(test::keyUp(mac_key::kA));
    controller.processString("a");
    link.dispatch.runPending();
    test::LogCapture busy(true);
    controller.processEvent(test::keyDown(mac_key::kA));
    EXPECT_EQ(busy.lines(), (Lines{"We're busy typing pasteboard. Try later."}));
}

// Escape comes at 100 ms, before the first press at 300, so the only report is the release of all
// keys.
TEST_F(PasteTyping, EscapeDuringTheFirstPauseTypesNothing) {
    controller.processString("aaa");
    link.dispatch.advance(milliseconds(100));
    controller.processEvent(test::keyDown(mac_key::kEscape));
    link.dispatch.advanceSeconds(5);
    EXPECT_EQ(link.reports(), (Pairs{{0x00, 0x00}}));
    EXPECT_FALSE(controller.pasting());
}

TEST_F(PasteTyping, ALongPasteShowsItsProgressInPlaceOfTheTitle) {
    type(std::string(60, 'a'));
    // One entry for each count from 0 to 60 makes 61, and the empty string that ends the progress
    // display makes 62.
    ASSERT_EQ(window.view.progress.size(), 62u);
    EXPECT_EQ(window.view.progress.front(), "Typing 0 of 60 characters, Escape stops");
    EXPECT_EQ(window.view.progress[60], "Typing 60 of 60 characters, Escape stops");
    EXPECT_EQ(window.view.progress.back(), "");
    window.view.progress.clear();
    // Fifty characters are still too few for progress to be shown.
    type(std::string(50, 'a'));
    EXPECT_TRUE(window.view.progress.empty());
}

}  // namespace
}  // namespace morvala
