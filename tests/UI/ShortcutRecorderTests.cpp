// The shortcut recorder on an X server of the test's own, fed real key presses through XTest
// (xdotool), as a person at the keyboard would.
#include "UI/Controls/ShortcutRecorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <functional>
#include <memory>

#include "UI/Controls/KeyNames.h"
#include "tests/Support/PrivateDisplay.h"
#include "tests/Support/ValuePrinter.h"
#include "tests/Support/Wait.h"

namespace morvala {
namespace {

using namespace modifier_flags;
using ui::ShortcutRecorder;

using test::kWaitMs;
// The recorder stores these codes under keyCode. They are not X keycodes: press() takes xdotool's
// key names, and the tests compare what comes out with these.
constexpr std::uint16_t kKeyK = 0x28, kKeyV = 0x09, kKeyTab = 0x30, kKeyF5 = 0x60;

// The server and DISPLAY must be in place before the QApplication, which connects as it is built.
// The xdotool processes that press() starts inherit the same variable, so keys and window meet on
// one server.
class RecorderDisplay : public testing::Environment {
public:
    void SetUp() override {
        display = std::make_unique<test::PrivateDisplay>();
        ASSERT_FALSE(display->name().empty());
        // The characters that the tests expect, such as "k" and "v", come from this layout.
        ASSERT_TRUE(display->setLayout("us"));
        setenv("DISPLAY", display->name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // QApplication keeps referring to argc and argv for as long as it lives, hence the
        // statics.
        static int argc = 1;
        static char name[] = "shortcut_recorder_tests";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        // The application goes first, while the server that it is connected to still runs.
        application.reset();
        display.reset();
    }
    std::unique_ptr<test::PrivateDisplay> display;
    std::unique_ptr<QApplication> application;
};

// Registered before main; googletest takes ownership and runs SetUp before the first fixture
// builds a widget.
const auto* const environment = testing::AddGlobalTestEnvironment(new RecorderDisplay);

// Answers as a test sets it, and counts the questions.
struct ScriptedDelegate final : ui::ShortcutRecorderDelegate {
    bool shortcutRecorderShouldBeginRecording(ShortcutRecorder&) override { return mayBegin; }
    bool shouldUnconditionallyAllowModifierFlags(ShortcutRecorder&, std::uint64_t, std::uint16_t) override {
        return unconditionally;
    }
    bool canRecordShortcut(ShortcutRecorder&, const Value& shortcut) override {
        // Noted before the answer, so refused shortcuts are listed too and a test can wait for
        // one.
        asked.push_back(shortcut);
        return accept;
    }
    bool mayBegin = true;
    bool unconditionally = false;
    bool accept = true;
    std::vector<Value> asked;
};

// Each test gets a new window with two fields. The plain line edit holds the focus at the start,
// so the recorder has it only when a test gives it.
class Recorder : public ::testing::Test {
protected:
    Recorder() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&other);
        layout->addWidget(&recorder);
        recorder.setAllowedModifierFlags(kShift | kControl | kOption | kCommand, 0, false);
        QObject::connect(&recorder, &ShortcutRecorder::valueChanged, [this] { ++changes; });
        window.show();
        window.activateWindow();
        // Keys from the server reach only the active window. This is an EXPECT because
        // googletest's fatal assertions do not compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, kWaitMs));
        other.setFocus();
    }
    // Tabs to the field and presses Space, as a keyboard user starts it.
    void startRecording() {
        focusRecorder();
        press("space");
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.isRecording(); }, kWaitMs));
    }
    void focusRecorder() {
        recorder.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.hasFocus(); }, kWaitMs));
    }
    // Presses the keys on the X server ("ctrl+alt+k"); Qt delivers them in order.
    static void press(const std::string& keys) { ASSERT_EQ(std::system(("xdotool key " + keys).c_str()), 0); }
    static bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }
    // Every key pressed so far has been delivered: a key typed into the other field after them
    // has arrived.
    void flush() {
        other.setFocus();
        // Text left by an earlier flush would make this one "xx", and the exact comparison would
        // time out.
        other.clear();
        press("x");
        ASSERT_TRUE(waitFor([&] { return other.text() == "x"; }));
    }

    // The window is declared first, so it is destroyed last. The two fields then leave their
    // parent before it goes; otherwise it would delete children that are members and not on the
    // heap.
    QWidget window;
    QLineEdit other;
    ShortcutRecorder recorder;
    int changes = 0;
};

TEST_F(Recorder, RecordsWhileFocusedAndShowsTheDesktopsKeyNames) {
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.displayText(), "Click to record shortcut");
    startRecording();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.displayText(), "Type shortcut");

    press("ctrl+alt+k");
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    EXPECT_EQ(recorder.objectValue(), makeHotKeyDictionary({kKeyK, kControl | kOption, "k"}));
    EXPECT_EQ(recorder.displayText(), "Ctrl+Alt+K");
    EXPECT_EQ(changes, 1);
    // An accepted shortcut ends the recording by itself, without Escape or a change of focus.
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(recorder.hasFocus()) << "for Tab to move on from here";
}

TEST_F(Recorder, KeepsToTheAllowedAndRequiredModifiers) {
    recorder.setAllowedModifierFlags(kControl | kOption, kControl, false);
    startRecording();
    // The refused combinations leave it recording, so the last one is taken.
    press("shift+ctrl+k alt+k k super+ctrl+k ctrl+alt+v");
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    EXPECT_EQ(recorder.objectValue(), makeHotKeyDictionary({kKeyV, kControl | kOption, "v"}));
    flush();
    EXPECT_EQ(changes, 1);
}

TEST_F(Recorder, TakesAKeyWithoutModifiersOnlyWhenAllowed) {
    recorder.setAllowedModifierFlags(kControl, 0, true);
    startRecording();
    press("F5");
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    // The parts are compared one by one, which leaves open what character is stored for F5.
    EXPECT_EQ(recorder.objectValue()["keyCode"], Value(kKeyF5));
    EXPECT_EQ(recorder.objectValue()["modifierFlags"], Value(0));
    EXPECT_EQ(recorder.displayText(), "F5");
}

TEST_F(Recorder, TheFocusAloneDoesNotRecordAndSpaceReturnOrAClickStartsIt) {
    focusRecorder();
    EXPECT_FALSE(recorder.isRecording());
    for (const char* key : {"space", "Return"}) {
        SCOPED_TRACE(key);
        focusRecorder();
        press(key);
        ASSERT_TRUE(waitFor([&] { return recorder.isRecording(); }));
        press("Escape");
        ASSERT_TRUE(waitFor([&] { return !recorder.isRecording(); }));
    }
    // With the focus elsewhere, the click has to both take it and start the recording.
    other.setFocus();
    // QTest hands the click straight to the widget, so the state can be checked at once, unlike
    // after press().
    QTest::mouseClick(&recorder, Qt::LeftButton, {}, recorder.rect().center());
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(recorder.hasFocus());
    EXPECT_EQ(changes, 0);
}

TEST_F(Recorder, TabAndShiftTabMoveOnEvenWhileRecordingAndCtrlTabIsRecorded) {
    // The window has two fields, so going forward and going back both end in the other one.
    for (const char* key : {"Tab", "shift+Tab"}) {
        SCOPED_TRACE(key);
        startRecording();
        press(key);
        ASSERT_TRUE(waitFor([&] { return other.hasFocus(); }));
        EXPECT_FALSE(recorder.isRecording());
    }
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(recorder.objectValue().isNil());

    startRecording();
    press("ctrl+Tab");
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    EXPECT_EQ(recorder.objectValue()["keyCode"], Value(kKeyTab));
    EXPECT_EQ(recorder.displayText(), "Ctrl+Tab");
}

TEST_F(Recorder, AsksItsDelegateBeforeRecordingAndBeforeAccepting) {
    ScriptedDelegate delegate;
    recorder.setDelegate(&delegate);
    recorder.setAllowedModifierFlags(kShift | kControl | kOption | kCommand, kShift, false);

    delegate.accept = false;
    startRecording();
    // This has the required Shift, so it gets past the modifier rule and the refusal is the
    // delegate's own.
    press("shift+ctrl+k");
    // A refusal changes no value, so the question itself is what can be waited for.
    ASSERT_TRUE(waitFor([&] { return delegate.asked.size() == 1; }));
    EXPECT_EQ(delegate.asked[0], makeHotKeyDictionary({kKeyK, kShift | kControl, "k"}));
    EXPECT_TRUE(recorder.objectValue().isNil());
    EXPECT_TRUE(recorder.isRecording());

    // Unconditional modifiers beat the required Shift, and even no modifier at all.
    delegate.accept = true;
    delegate.unconditionally = true;
    // No new start is needed, as the refusal left the recorder recording.
    press("k");
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    EXPECT_EQ(recorder.objectValue(), makeHotKeyDictionary({kKeyK, 0, "k"}));

    delegate.mayBegin = false;
    other.setFocus();
    focusRecorder();
    // Sent directly, so the key has been handled on return. There would be no condition to wait
    // for when nothing should happen.
    QTest::keyClick(&recorder, Qt::Key_Space);
    EXPECT_FALSE(recorder.isRecording());
    // The delegate would still accept this one, so only the refused start keeps it out.
    press("ctrl+alt+v");
    flush();
    EXPECT_EQ(recorder.objectValue()["keyCode"], Value(kKeyK));
    EXPECT_EQ(changes, 1);
}

TEST_F(Recorder, EscapeLeavesTheValueBackspaceAndTheClearButtonClearIt) {
    recorder.setObjectValue(makeHotKeyDictionary({kKeyV, kControl | kOption, "v"}));
    auto* clear = recorder.findChild<QToolButton*>();
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isVisible());
    startRecording();
    press("Escape");
    ASSERT_TRUE(waitFor([&] { return !recorder.isRecording(); }));
    EXPECT_EQ(recorder.displayText(), "Ctrl+Alt+V");
    // Setting the value in code does not count as a change, and neither does Escape. The count of
    // 2 at the end is therefore Backspace and the click.
    EXPECT_EQ(changes, 0);

    startRecording();
    press("BackSpace");
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    EXPECT_TRUE(recorder.objectValue().isNil());
    EXPECT_FALSE(clear->isVisible());

    recorder.setObjectValue(makeHotKeyDictionary({kKeyV, kControl | kOption, "v"}));
    EXPECT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(recorder.objectValue().isNil());
    EXPECT_EQ(changes, 2);
}

TEST_F(Recorder, ShowsHeldModifiersWhileRecording) {
    startRecording();
    // The keys stay down on the server after xdotool ends. All tests share that server, so they
    // must be released below; a failed EXPECT in between lets the test reach that.
    ASSERT_EQ(std::system("xdotool keydown ctrl keydown shift"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.displayText() == "Ctrl+Shift+"; }, kWaitMs)) << recorder.displayText().toStdString();
    ASSERT_EQ(std::system("xdotool keyup shift keyup ctrl"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.displayText() == "Type shortcut"; }, kWaitMs));
}

TEST(KeyNames, NameCombinationsAsTheDesktopDoes) {
    struct Case {
        HotKeyCombo combo;
        // True names the key by its US cap, from the code; false by the character it types.
        bool ascii;
        const char* text;
    };
    // The bytes c3 a4 are a small a with umlaut in UTF-8, shown as the capital, c3 84. A code
    // without a name appears in decimal: 0xF0 gives #240.
    const Case cases[] = {
        {{kKeyV, kControl | kOption, "v"}, true, "Ctrl+Alt+V"},
        {{0x7E, kShift | kCommand, ""}, true, "Meta+Shift+Up"},
        {{0x31, kControl, " "}, false, "Ctrl+Space"},
        {{0x00, kControl, "q"}, true, "Ctrl+A"},   // a French keyboard's A key, by its US cap
        {{0x00, kControl, "q"}, false, "Ctrl+Q"},  // and by what it types
        {{0x0C, kOption, "\xc3\xa4"}, false, "Alt+\xc3\x84"},
        {{0x53, kControl, "1"}, true, "Ctrl+Num+1"},
        {{0x7A, 0, ""}, true, "F1"},
        {{0xF0, kControl, ""}, true, "Ctrl+#240"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::shortcutText(c.combo, c.ascii).toStdString(), c.text) << c.text;
}

}  // namespace
}  // namespace morvala
