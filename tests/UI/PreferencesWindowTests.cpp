// The preferences window's pieces on the test display: drawn colours checked at chosen points,
// controls clicked, and the store written through the simulated programs' shared file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "Common/Device.h"
#include "Foundation/PropertyList.h"
#include "Platform/Linux/Desktop/DesktopSystemSettings.h"
#include "Platform/Qt/MessageBoxAlerts.h"
#include "Platform/Sim/SimBluetoothSetup.h"
#include "Preferences/BluetoothSetupSwitch.h"
#include "UI/Preferences/BluetoothSetupView.h"
#include "UI/Preferences/ContainerView.h"
#include "UI/Preferences/DevicesPane.h"
#include "UI/Preferences/GeneralPane.h"
#include "UI/Preferences/PreferencesMainWindow.h"
#include "UI/Preferences/PreferencesToolbarButton.h"
#include "UI/Preferences/SetupWizardWindow.h"
#include "UI/Preferences/ThemeLabel.h"
#include "UI/Preferences/ThemesPane.h"
#include "tests/Preferences/PreferencesRig.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/ScopedVariable.h"
#include "tests/Support/ValuePrinter.h"
#include "tests/Support/Wait.h"

namespace morvala {
namespace {

using namespace modifier_flags;

using test::kWaitMs;

// One application for the program, ended before the program's own statics go.
class Display : public testing::Environment {
public:
    // QApplication keeps a reference to argc and the argv pointers for as long as it lives, so all
    // three are static. As plain locals they would be gone once SetUp returned.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "preferences_window_tests";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { application.reset(); }
    std::unique_ptr<QApplication> application;
};

// The call runs during static initialisation, so the environment is registered before the first
// test starts. GoogleTest takes ownership of the pointer, which is why nothing here deletes it.
const auto* const display = testing::AddGlobalTestEnvironment(new Display);

// grab draws the widget even if it was never shown. x and y count image pixels, which match widget
// coordinates at a device pixel ratio of 1.
QColor pixel(QWidget& widget, int x, int y) { return widget.grab().toImage().pixelColor(x, y); }

// Each channel is compared on its own and alpha is ignored. With the default tolerance (3, 119,
// 252) matches (0, 122, 255), while a single channel that is 4 off fails.
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Fields not set here keep Event's defaults. The characters are the key's own without modifiers,
// so Control+Option+V still carries "v".
Event keyDown(std::uint16_t keyCode, std::uint64_t flags, std::string characters) {
    Event e;
    e.type = Event::kKeyDown;
    e.keyCode = keyCode;
    e.modifierFlags = flags;
    e.charactersIgnoringModifiers = std::move(characters);
    return e;
}

// Records into a recorder as the key intake hands it key downs.
void record(ui::ShortcutRecorder& recorder, const Event& event) {
    // Space is sent only when the recorder is idle, so a recording already under way goes on. The
    // event is handed over directly because it carries the program's own key codes and flags, not
    // Qt's. A failed ASSERT leaves this helper but not the calling test.
    recorder.setFocus();
    if (!recorder.isRecording()) QTest::keyClick(&recorder, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.isRecording(); }, kWaitMs));
    recorder.handleKeyEvent(event);
}

// GoogleTest builds a new fixture for each test, so no stored value or log line carries over from
// one to the next. The rig supplies both simulated programs: storeValue reads the shared store,
// agentWrites changes it from the agent's side, and machine.dispatch holds the work still to be
// delivered between them.
class PreferencesWindowPieces : public ::testing::Test, protected test::PreferencesRig {
protected:
    sim::SimBluetoothSetup setup;
    // Built from setup, so it has to be declared after it: members are initialised in the order of
    // declaration and destroyed in reverse.
    BluetoothSetupSwitch setupSwitch{{prefs.config, setup}};

    // Key clicks and focus changes need an active window, not just a visible one. Showing it also
    // runs the layout, so geometry can be read afterwards.
    void showActive(QWidget& widget) {
        widget.show();
        widget.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget, kWaitMs));
    }
    // Makes an entry shaped like those in the stored Devices array. The hotkey starts as an empty
    // dictionary, which a test can later compare against to prove that a refused shortcut stored
    // nothing.
    Value deviceEntry(const std::string& address, const std::string& type) {
        Value e = Value::dictionary();
        e.set("address", address);
        e.set("title", "Device " + address);
        e.set("type", type);
        e.set("hotkey", Value::dictionary());
        return e;
    }
    test::LogCapture log;
};

// On this label setEnabled means selected, and isEnabled has to stay true in both states. The
// point (48, 2) is halfway along the 96 pixel width and near the top edge, which keeps it clear of
// the rounded corners.
TEST_F(PreferencesWindowPieces, AThemeLabelIsHighlightedOnlyWhileSelected) {
    ui::ThemeLabel label("Dark");
    label.resize(96, 26);
    label.setEnabled(true);
    EXPECT_TRUE(label.isEnabled());
    EXPECT_TRUE(near(pixel(label, 48, 2), QColor(0, 122, 255)));
    EXPECT_FALSE(near(pixel(label, 0, 0), QColor(0, 122, 255))) << "the corner is rounded off";
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::white));
    label.setEnabled(false);
    EXPECT_TRUE(label.isEnabled()) << "it stays enabled as a control";
    EXPECT_FALSE(near(pixel(label, 48, 2), QColor(0, 122, 255)));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::black));
}

// The two buttons differ in their checked state, title and tag, and are compared at the same
// points, so the test needs no knowledge of the background colour itself.
TEST_F(PreferencesWindowPieces, OnlyTheSelectedTabButtonIsDarkenedAndOnlyItsTopCornersAreRound) {
    ui::PreferencesToolbarButton off(0, "General", QIcon());
    ui::PreferencesToolbarButton on(1, "Devices", QIcon());
    on.setChecked(true);
    // Black at 10 % over the button: a tenth darker where it covers, unchanged where it does not.
    auto darkened = [&](int x, int y) {
        // A channel of 200 on the unchecked button has to come out between 178 and 182 on the
        // checked one. The slack of 2 takes up rounding in the blend.
        const QColor a = pixel(off, x, y), b = pixel(on, x, y);
        return std::abs(b.red() - a.red() * 0.9) <= 2 && std::abs(b.green() - a.green() * 0.9) <= 2;
    };
    // Neither button is resized, so these points also require a natural size of at least 84 by 64
    // pixels. (0, 63) and (83, 63) are the two bottom corners of such a button.
    EXPECT_TRUE(darkened(40, 60));
    EXPECT_TRUE(darkened(0, 63)) << "the bottom corners are square: the path runs past the bottom";
    EXPECT_TRUE(darkened(83, 63));
    EXPECT_TRUE(near(pixel(on, 0, 0), pixel(off, 0, 0), 3)) << "the top corners are rounded off";
    EXPECT_TRUE(near(pixel(on, 83, 0), pixel(off, 83, 0), 3));
}

TEST_F(PreferencesWindowPieces, TheContainerKeepsItsPaneAtTheTopAndPaintsGreyWithAnOutline) {
    ui::ContainerView container;
    container.resize(400, 200);
    // Declared after the container so that it is destroyed first. A child widget removes itself
    // from its parent when it goes, whereas a parent that went first would try to delete this
    // stack object.
    QWidget pane;
    pane.setFixedSize(300, 120);
    container.setPane(&pane, nullptr);
    // Growing the container by 120 pixels after the pane is set shows that the pane neither
    // stretches nor moves to the middle.
    container.resize(400, 320);
    EXPECT_EQ(pane.geometry(), QRect(0, 0, 300, 120));
    // (350, 250) is right of and below the 300 by 120 pane, so it shows the container's own fill.
    // x = 399 is the last column of the 400 pixel width, where the outline runs.
    EXPECT_TRUE(near(pixel(container, 350, 250), QColor(237, 237, 237), 1));
    EXPECT_TRUE(near(pixel(container, 399, 250), QColor(170, 170, 170), 1));
}

TEST_F(PreferencesWindowPieces, TheThemesPaneShowsTheStoredThemeAndStoresAClick) {
    // Stored before the pane is built, because the checks that follow expect the pane to pick up
    // the theme while it is constructed. setValue takes the value first and the key second.
    prefs.config.setValue(true, "DarkMode");
    Themes themes(prefs.config);
    ui::ThemesPane pane(themes, bundle);
    EXPECT_TRUE(log.contains("Current theme is Dark"));
    EXPECT_TRUE(pane.darkButton()->isChecked());
    EXPECT_FALSE(pane.whiteButton()->isChecked());
    EXPECT_TRUE(pane.darkLabel()->selected());
    EXPECT_FALSE(pane.whiteLabel()->selected());

    QTest::mouseClick(pane.whiteButton(), Qt::LeftButton);
    // White is stored as an explicit false, not by removing the key. The buttons exclude each
    // other, and both labels have to follow without the pane being rebuilt.
    EXPECT_EQ(storeValue("DarkMode"), Value(false));
    EXPECT_FALSE(pane.darkButton()->isChecked());
    EXPECT_TRUE(pane.whiteLabel()->selected());
    EXPECT_FALSE(pane.darkLabel()->selected());
}

TEST_F(PreferencesWindowPieces, TheGeneralPaneWritesCheckBoxesAndAnyPasteHotKeyAtOnce) {
    // A registered default counts as the value when nothing is stored, so the first box starts
    // checked although no one has written OpenAtLogin.
    prefs.config.registerDefaults(Value(Dictionary{{"OpenAtLogin", Value(true)}}));
    ui::GeneralPane pane(prefs.config, setupSwitch);
    showActive(pane);
    // The boxes are addressed by their place in this list. The search covers nested widgets too,
    // so a check box added anywhere in the pane changes the count and may shift the indexes: 0 is
    // OpenAtLogin, 2 EnableSoundEffects and 4 UseMetricore.
    auto boxes = pane.findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 6);
    EXPECT_TRUE(boxes[0]->isChecked());
    EXPECT_FALSE(boxes[2]->isChecked());
    QTest::mouseClick(boxes[2], Qt::LeftButton);
    EXPECT_EQ(storeValue("EnableSoundEffects"), Value(true));
    // The store has the new value as soon as the click returns, but the agent's config is checked
    // only after the queued work has run.
    machine.dispatch.runPending();
    EXPECT_EQ(agent.config.valueForKey("EnableSoundEffects"), Value(true));

    agentWrites("UseMetricore", true);
    EXPECT_TRUE(boxes[4]->isChecked()) << "a change from the agent shows";

    // The paste shortcut takes Command alone, whereas a device's shortcut on the Devices pane
    // refuses a single modifier. The next recording replaces the first one in the store.
    record(pane.recorder(), keyDown(0x09, kCommand, "v"));
    EXPECT_EQ(storeValue("PasteHotkey"), makeHotKeyDictionary({0x09, kCommand, "v"}));
    record(pane.recorder(), keyDown(0x09, kControl | kOption | kShift, "v"));
    EXPECT_EQ(storeValue("PasteHotkey"), makeHotKeyDictionary({0x09, kControl | kOption | kShift, "v"})) << "any modifiers";
    // Tab without modifiers goes straight to the recorder. The check after it proves that the
    // refusal leaves the last good shortcut stored and does not clear it.
    pane.recorder().handleKeyEvent(keyDown(0x30, 0, "\t"));
    EXPECT_EQ(storeValue("PasteHotkey"), makeHotKeyDictionary({0x09, kControl | kOption | kShift, "v"})) << "a bare key is refused";
}

// The set-up switch as a person sees it on the General pane and the wizard's pairing page: off
// until the helper says both changes are in place, waiting for the helper after a click, with
// the trade-off, what stands in the way and the helper's answer under it.
TEST_F(PreferencesWindowPieces, TheBluetoothSetupSwitchFollowsTheHelperAndSaysWhatItCosts) {
    // These are the helper's report lines, one for each change it makes. "not in place" contains
    // "in place", so the shorter phrase alone cannot tell the two states apart.
    const std::vector<std::string> nothingInPlace = {"Input plugin off (/etc/systemd/system/bluetooth.service.d/morvala.conf): not in place",
                                                     "DeviceID = false in [General] of /etc/bluetooth/main.conf: not in place"};
    const std::vector<std::string> bothInPlace = {"Input plugin off (/etc/systemd/system/bluetooth.service.d/morvala.conf): in place",
                                                  "DeviceID = false in [General] of /etc/bluetooth/main.conf: in place"};
    ui::GeneralPane pane(prefs.config, setupSwitch);
    showActive(pane);
    // The view is looked up by object name as a plain QWidget and then cast without a check, so
    // that name must belong to a BluetoothSetupView and nothing else.
    auto* view = static_cast<ui::BluetoothSetupView*>(pane.findChild<QWidget*>("BluetoothSetup"));
    ASSERT_NE(view, nullptr);
    QCheckBox* box = view->checkBox();
    EXPECT_EQ(box->text(), "Let devices connect to this keyboard by themselves");
    EXPECT_FALSE(box->isEnabled()) << "while the helper is asked";
    // finish plays the helper's answer to the request that is waiting: an exit status and its
    // output lines. Until this first answer the state is unknown, so the box can't be used.
    setup.finish({0, nothingInPlace});
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    bool tradeOffShown = false;
    // The trade-off text is searched for by its exact wording. isVisible is true only when every
    // parent is shown as well, which showActive has seen to.
    for (QLabel* label : view->findChildren<QLabel*>())
        tradeOffShown |= label->isVisible() && label->text() == "Bluetooth keyboards and mice cannot be used with this computer while it is on.";
    EXPECT_TRUE(tradeOffShown);
    // The agent reports obstacles as an array of names in the shared store. The view has to turn
    // the name into a sentence and update the note with no click.
    agentWrites("BluetoothSetupObstacles", PropertyList::decode("<plist><array><string>InputPluginHoldsPorts</string></array></plist>").value);
    EXPECT_EQ(view->note()->text(), "bluetoothd's input plugin holds the HID ports, so devices cannot connect to this keyboard by themselves.");
    // Pending layout and paint events run first, so the saved picture has the new note in place.
    QApplication::processEvents();
    pane.grab().save("bluetooth-setup-off.png");
    // Taken while the box is enabled and unchecked. The later picture is taken while it is enabled
    // and checked, so the greyed look in between plays no part in the comparison.
    const QImage off = box->grab().toImage();

    QTest::mouseClick(box, Qt::LeftButton);
    // The click only starts the request. The box goes back to unchecked and is locked until the
    // helper has answered, so it never shows a state that is merely hoped for.
    ASSERT_EQ(setup.verbs.back(), BluetoothSetup::Verb::Enable);
    EXPECT_FALSE(box->isChecked()) << "the box waits for the helper";
    EXPECT_FALSE(box->isEnabled());
    // Two answers are needed: the first is for the change itself, the second for the state report
    // that comes after it. Of the first answer's four lines only the restart is repeated in the
    // note.
    setup.finish({0, {"Wrote /etc/systemd/system/bluetooth.service.d/morvala.conf", "Restarted bluetooth.service.", bothInPlace[0], bothInPlace[1]}});
    setup.finish({0, bothInPlace});
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(view->note()->text(), "Done. Restarted bluetooth.service.");
    QApplication::processEvents();
    pane.grab().save("bluetooth-setup-on.png");
    // The check mark: the box's indicator, at its left, is drawn differently once on.
    const QImage on = box->grab().toImage();
    // Looking at the leftmost 24 columns keeps the label's text out of the count. Each differing
    // pixel adds 1, and more than 10 must differ, so a few stray edge pixels do not pass for a
    // check mark.
    int differing = 0;
    for (int x = 0; x < std::min(on.width(), 24); ++x)
        for (int y = 0; y < on.height(); ++y) differing += on.pixel(x, y) != off.pixel(x, y);
    EXPECT_GT(differing, 10);

    // The wizard's pairing page carries the same switch, in the same state.
    ui::SetupWizardWindow wizardView(wizard, bundle, setupSwitch, [] {});
    // Step 1 is the pairing page. It is set before the window is shown, so the window opens on
    // that page.
    wizard.setStep(1);
    wizardView.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizardView, kWaitMs));
    auto* page = wizardView.pages()->currentWidget();
    // No further finish is given before the checks, so this second view has to take its state from
    // the shared setupSwitch.
    auto* wizardSwitch = static_cast<ui::BluetoothSetupView*>(page->findChild<QWidget*>("BluetoothSetup"));
    ASSERT_NE(wizardSwitch, nullptr);
    EXPECT_TRUE(wizardSwitch->checkBox()->isChecked());
    EXPECT_TRUE(wizardSwitch->isVisible());
    QTest::mouseClick(wizardSwitch->checkBox(), Qt::LeftButton);
    EXPECT_EQ(setup.verbs.back(), BluetoothSetup::Verb::Disable);
    // The refusal stands for the password dialog being dismissed. The state report after it still
    // has both changes in place, so the box must return to checked, and the note gives a plain
    // sentence in place of the helper's own error text.
    setup.finish({BluetoothSetup::kNotAuthorized, {"Error executing command as another user: Not authorized"}});
    setup.finish({0, bothInPlace});
    EXPECT_TRUE(wizardSwitch->checkBox()->isChecked());
    EXPECT_EQ(wizardSwitch->note()->text(), "Nothing was changed: no administrator's password was given.");
    // The wrapped note takes its height once laid out again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wizardSwitch->note()->height() >= wizardSwitch->note()->heightForWidth(wizardSwitch->note()->width()); }, kWaitMs));
    wizardView.grab().save("bluetooth-setup-wizard.png");
    wizardView.close();
}

TEST_F(PreferencesWindowPieces, TheDevicesPaneKeepsItsBoxTextAndButtonWhereItsRulesPutThem) {
    ui::DevicesPane pane(devices, bundle, [] {});
    showActive(pane);
    // The rectangles are read after showActive, since a widget's geometry means little before its
    // layout has run. All three are compared directly, so they must share the pane's coordinates.
    const QRect box = pane.settingsBox()->geometry();
    const QRect text = pane.helpTextView()->geometry();
    const QRect button = pane.howToConnectButton()->geometry();
    // Edges as the rules count them: right and bottom are one past the last pixel.
    const auto trailing = [](const QRect& r) { return r.x() + r.width(); };
    // QRect::bottom gives the last row inside, one less than the edge meant here. For y = 20 and
    // height 100 it returns 119 while this returns 120, and the text then belongs at 130.
    const auto bottom = [](const QRect& r) { return r.y() + r.height(); };
    const auto middle = [](const QRect& r) { return r.y() + r.height() / 2.0; };
    EXPECT_EQ(box.x(), text.x() + 3) << "the box 3 points right of the text's leading edge";
    EXPECT_EQ(text.y(), bottom(box) + 10) << "the text 10 points below the box";
    EXPECT_EQ(button.x(), trailing(text)) << "the button where the text ends";
    // Half a pixel is allowed because positions are whole numbers. A button at y = 200 with height
    // 31 has its middle at 215.5, so the text's should be at 227.5, but a text of even height can
    // only reach 227 or 228.
    EXPECT_NEAR(middle(text), middle(button) + 12, 0.5) << "the text's middle 12 points below the button's";
    EXPECT_EQ(pane.height(), bottom(text) + 8) << "the pane ends 8 points below the text";
    EXPECT_LE(trailing(button), pane.width()) << "the button stays in the pane";
    // The edge rules could also hold for a view squeezed to almost nothing, so the text's height
    // gets a floor of its own.
    EXPECT_GT(text.height(), 40);
}

TEST_F(PreferencesWindowPieces, TheDevicesPaneEditsTheSelectedDevice) {
    Value list = Value::array();
    list.append(deviceEntry("AA", "phone"));
    list.append(deviceEntry("BB", "toaster"));
    agentWrites("Devices", list);
    int wizards = 0;
    ui::DevicesPane pane(devices, bundle, [&] { ++wizards; });
    showActive(pane);
    EXPECT_EQ(pane.list()->count(), 2);
    // No selection was stored beforehand, so the pane takes the last of the two rows and writes
    // that choice to the store as an address, not as a row number.
    EXPECT_EQ(pane.list()->currentRow(), 1);
    EXPECT_EQ(storeValue("SelectedDevice"), Value("BB"));
    EXPECT_EQ(pane.typeChoice()->count(), 4);
    // "toaster" is not among the four known types. The choice is left empty, so an unknown type
    // isn't passed off as one of the listed ones.
    EXPECT_EQ(pane.typeChoice()->currentIndex(), -1) << "a type without a title shows none";

    pane.list()->setCurrentRow(0);
    EXPECT_EQ(storeValue("SelectedDevice"), Value("AA"));
    EXPECT_EQ(pane.typeChoice()->currentText(), "Phone");
    // Qt emits activated for a choice made by the user and not for setCurrentIndex, so the test
    // emits it directly. The signal carries just the index to the pane.
    pane.typeChoice()->activated(pane.typeChoice()->findText("Computer"));
    EXPECT_EQ(storeValue("Devices").at(0)["type"], Value("computer"));

    // Command+K has one modifier, and the hotkey stays the empty dictionary from deviceEntry. The
    // next event is handed over without another Space, so the refusal must leave the recorder
    // ready for a second try.
    record(*pane.recorder(), keyDown(0x28, kCommand, "k"));
    EXPECT_EQ(storeValue("Devices").at(0)["hotkey"], Value::dictionary()) << "one modifier is refused";
    pane.recorder()->handleKeyEvent(keyDown(0x28, kControl | kOption, "k"));
    EXPECT_EQ(storeValue("Devices").at(0)["hotkey"], makeHotKeyDictionary({0x28, kControl | kOption, "k"}));

    // The setting belongs to each device. Neither entry has the key at first, which reads as off.
    // Going to row 1 and back shows that the switch follows the selection and that only AA was
    // changed.
    EXPECT_FALSE(pane.unicodeEntrySwitch()->isChecked());
    QTest::mouseClick(pane.unicodeEntrySwitch(), Qt::LeftButton);
    EXPECT_EQ(storeValue("Devices").at(0)["UnicodeEntry"], Value(true));
    pane.list()->setCurrentRow(1);
    EXPECT_FALSE(pane.unicodeEntrySwitch()->isChecked());
    pane.list()->setCurrentRow(0);
    EXPECT_TRUE(pane.unicodeEntrySwitch()->isChecked());

    auto buttons = pane.findChildren<QPushButton*>();
    // The button is found by how its text begins. The ASSERT has to come before the iterator is
    // used, because the end iterator must not be dereferenced.
    auto howTo = std::find_if(buttons.begin(), buttons.end(), [](auto* b) { return b->text().startsWith("How to"); });
    ASSERT_NE(howTo, buttons.end());
    QTest::mouseClick(*howTo, Qt::LeftButton);
    EXPECT_EQ(wizards, 1);
    QTest::mouseClick(pane.connectButton(), Qt::LeftButton);
    // The request names the device by its address, not by its title. Row 0 was selected again
    // above, so that is AA.
    EXPECT_TRUE(log.contains("Asking Agent to connect to 'AA'"));
}

TEST_F(PreferencesWindowPieces, TheDevicesPaneRenamesRemovesAfterAskingAndConnectsOnReturn) {
    Value list = Value::array();
    // Three devices are needed so that two are left after the removal, which lets the test see
    // which of them becomes selected.
    for (const char* address : {"AA", "BB", "CC"}) list.append(deviceEntry(address, "phone"));
    agentWrites("Devices", list);
    ui::DevicesPane pane(devices, bundle, [] {});
    showActive(pane);
    pane.list()->setCurrentRow(0);
    EXPECT_EQ(pane.nameField()->text(), "Device AA");

    // The name field: typed, then confirmed with Return.
    pane.nameField()->setFocus();
    // With the old name selected, the typed text replaces it; otherwise it would be added to
    // "Device AA".
    pane.nameField()->selectAll();
    QTest::keyClicks(pane.nameField(), "Kitchen TV");
    QTest::keyClick(pane.nameField(), Qt::Key_Return);
    EXPECT_EQ(storeValue("Devices").at(0)["title"], Value("Kitchen TV"));
    EXPECT_EQ(pane.list()->item(0)->text(), "Kitchen TV");
    // The rename is in the store at once, but it reaches the agent only when the queued work runs.
    machine.dispatch.runPending();
    EXPECT_EQ(agent.config.valueForKey("Devices").at(0)["title"], Value("Kitchen TV"));
    // Empties the field and confirms it. The earlier name has to come back into the field, so a
    // device can't end up without a title.
    pane.nameField()->selectAll();
    QTest::keyClick(pane.nameField(), Qt::Key_Delete);
    QTest::keyClick(pane.nameField(), Qt::Key_Return);
    EXPECT_EQ(pane.nameField()->text(), "Kitchen TV") << "an empty name is refused";

    // Return on the list connects the selected device.
    pane.list()->setFocus();
    QTest::keyClick(pane.list(), Qt::Key_Return);
    EXPECT_TRUE(log.contains("Asking Agent to connect to 'AA'"));

    // Delete asks first; Cancel (the default, also Escape) keeps the device.
    QTest::keyClick(pane.list(), Qt::Key_Delete);
    // The key click returns with the question still open, so the test can inspect and answer it
    // from here. The question is a child of the pane and is found by its object name.
    auto* question = pane.findChild<QMessageBox*>("RemoveDeviceQuestion");
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(question, kWaitMs));
    EXPECT_TRUE(question->text().contains("Kitchen TV"));
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::Cancel));
    QTest::mouseClick(question->button(QMessageBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(storeValue("Devices").count(), 3u);
    // The box goes away some time after its answer, once the event loop has run. Without this wait
    // the next search by name could return the old box instead of the new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.findChild<QMessageBox*>("RemoveDeviceQuestion"); }, kWaitMs)) << "an answered question goes";

    QTest::keyClick(pane.list(), Qt::Key_Delete);
    question = pane.findChild<QMessageBox*>("RemoveDeviceQuestion");
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(question, kWaitMs));
    auto buttons = question->buttons();
    // Remove is looked up by its text, unlike Cancel, which is reached through its standard
    // button.
    auto remove = std::find_if(buttons.begin(), buttons.end(), [](auto* b) { return b->text() == "Remove"; });
    ASSERT_NE(remove, buttons.end());
    QTest::mouseClick(*remove, Qt::LeftButton);
    // An ASSERT, because the next check reads entry 0 and depends on the array having the expected
    // size.
    ASSERT_EQ(storeValue("Devices").count(), 2u);
    EXPECT_EQ(storeValue("Devices").at(0)["address"], Value("BB"));
    EXPECT_EQ(pane.list()->count(), 2);
    // With AA gone, BB is row 0 and CC is row 1. The selection moves to the last row, as it does
    // when a pane opens with no stored selection, and the store follows it.
    EXPECT_EQ(pane.list()->currentRow(), 1);
    EXPECT_EQ(storeValue("SelectedDevice"), Value("CC"));
    machine.dispatch.runPending();
    EXPECT_EQ(agent.config.valueForKey("Devices").count(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.findChild<QMessageBox*>("RemoveDeviceQuestion"); }, kWaitMs));
    showActive(pane);  // as the window manager gives the keyboard back when the sheet goes

    // The context menu of a device selects it and offers the same.
    const QRect first = pane.list()->visualItemRect(pane.list()->item(0));
    // The signal takes a point in the list's viewport, which is also what visualItemRect measures
    // in. Row 1 is selected at this moment, so a click on row 0 makes the change of selection
    // visible.
    pane.list()->customContextMenuRequested(first.center());
    auto* menu = pane.findChild<QMenu*>("DeviceMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(pane.list()->currentRow(), 0);
    QStringList choices;
    for (auto* action : menu->actions())
        if (!action->isSeparator()) choices << action->text();
    EXPECT_EQ(choices, (QStringList{"Connect", "Rename", "Remove…"}));
    // The index counts separators too, unlike the list of choices above, so it hits Rename only
    // while no separator comes before it.
    menu->actions().at(1)->trigger();
    // trigger does not close the menu. An open popup holds the keyboard, so it has to go before
    // the name field can be seen to have the focus.
    menu->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.nameField()->hasFocus(); }, kWaitMs)) << "Rename goes to the name field";
}

TEST_F(PreferencesWindowPieces, TheWizardShowsItsStepWithTheRightButtons) {
    int closed = 0;
    ui::SetupWizardWindow wizardView(wizard, bundle, setupSwitch, [&] { ++closed; });
    // The window's contents are built on the first showWindow, not in the constructor. The mode
    // and step set before that must still take effect when it opens.
    EXPECT_FALSE(wizardView.isLoaded());
    wizard.setHowtoMode(true);
    wizard.setStep(2);
    wizardView.showWindow();
    ASSERT_TRUE(wizardView.isLoaded());
    EXPECT_EQ(wizardView.pages()->currentIndex(), 2);
    EXPECT_EQ(wizardView.heading()->text(), "Connect device");
    EXPECT_TRUE(wizardView.backButton()->isVisible());
    EXPECT_TRUE(wizardView.nextButton()->isVisible());
    // Next moves from step 2 to step 3, the last page, where the button must vanish. Steps and
    // page indexes are the same numbers.
    QTest::mouseClick(wizardView.nextButton(), Qt::LeftButton);
    EXPECT_EQ(wizardView.pages()->currentIndex(), 3);
    EXPECT_FALSE(wizardView.nextButton()->isVisible());
    // From here the wizard is changed while its window is open, and the heading and buttons have
    // to follow without another showWindow.
    wizard.setHowtoMode(false);
    EXPECT_EQ(wizardView.heading()->text(), "Welcome to Morvala");
    wizard.setStep(0);
    EXPECT_FALSE(wizardView.backButton()->isVisible());
    wizardView.close();
    EXPECT_EQ(closed, 1);
}

TEST_F(PreferencesWindowPieces, TheWizardIsADialogOfItsWindowWhereReturnGoesOnAndEscapeCloses) {
    // Declared before the wizard window, so it outlives that window. It is shown first because a
    // top-level widget gets its native window handle when it is created for display, and the
    // transient check compares those handles.
    QWidget parent;
    parent.resize(600, 500);
    parent.show();
    int closed = 0;
    ui::SetupWizardWindow wizardView(wizard, bundle, setupSwitch, [&] { ++closed; }, &parent);
    wizard.setHowtoMode(false);
    wizard.setStep(2);
    wizardView.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizardView, kWaitMs));
    EXPECT_EQ(wizardView.windowHandle()->transientParent(), parent.windowHandle()) << "transient for the preferences window";

    // The key is sent to the window itself, not to a button, so it works only if the window treats
    // the button that leads on as its default.
    QTest::keyClick(&wizardView, Qt::Key_Return);
    EXPECT_EQ(wizardView.pages()->currentIndex(), 3) << "Return presses Next";
    QTest::keyClick(&wizardView, Qt::Key_Return);
    EXPECT_EQ(closed, 1) << "and Done on the last page";

    // The same window is opened a second time after Done has closed it. Escape must hide it and
    // run the same callback, which brings the count from 1 to 2.
    wizard.setStep(1);
    wizardView.showWindow();
    QTest::keyClick(&wizardView, Qt::Key_Escape);
    EXPECT_FALSE(wizardView.isVisible());
    EXPECT_EQ(closed, 2);
}

TEST_F(PreferencesWindowPieces, OpenBluetoothSettingsWithNoSettingsProgramInstalledSaysWhatToInstall) {
    // A desktop without any desktop entries, before the entry reader first looks.
    char pattern[] = "/tmp/morvala-no-settings.XXXXXX";
    const std::filesystem::path empty = ::mkdtemp(pattern);
    // An unset or empty XDG_DATA_DIRS falls back to the system's standard directories, where a
    // settings program might be found. Both variables are therefore pointed at places without
    // entries: an empty directory, and one inside it that doesn't exist.
    test::ScopedVariable dataHome("XDG_DATA_HOME", empty.c_str());
    test::ScopedVariable dataDirs("XDG_DATA_DIRS", (empty / "none").c_str());
    lnx::DesktopSystemSettings desktopSettings;
    ui::MessageBoxAlerts messageBoxes;
    // A separate Wizard is built on the real desktop settings and real message boxes, so the click
    // runs the whole way from the button to the alert.
    Wizard realWizard({machine.dispatch, bundle, prefs.config, desktopSettings, messageBoxes});
    ui::SetupWizardWindow wizardView(realWizard, bundle, setupSwitch, [] {});
    realWizard.setStep(1);
    wizardView.showWindow();
    auto* open = wizardView.findChild<QPushButton*>("OpenBluetoothSettings");
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizardView, kWaitMs));

    QString text, informative;
    bool modal = false;
    // The alert runs its own loop: it is read, then answered, from inside that loop.
    QTimer::singleShot(0, [&] {
        // Queued before the click, because the click does not return until the alert has been
        // answered. The timer may fire before the box is up, so it waits for a modal widget first.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, kWaitMs));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box, kWaitMs));
        // Everything to be checked is copied out before the button is pressed, as the box need not
        // outlast its answer.
        text = box->text();
        informative = box->informativeText();
        modal = box->isModal();
        QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    });
    // Blocks until the queued function has dismissed the alert. By the next line the copied texts
    // are filled in.
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(text, "No Bluetooth settings program is installed");
    EXPECT_TRUE(informative.contains("blueman") && informative.contains("gnome-control-center") && informative.contains("bluedevil"))
        << informative.toStdString();
    EXPECT_TRUE(modal);
    EXPECT_TRUE(log.contains("No Bluetooth settings program is installed"));
    EXPECT_FALSE(log.contains("Launching System Preferences...")) << "nothing to start";
    wizardView.close();
    std::filesystem::remove_all(empty);
}

TEST_F(PreferencesWindowPieces, SwitchingTabsFitsTheWindowToThePaneBelowAFixedTop) {
    Themes themes(prefs.config);
    ui::PreferencesMainWindow mainWindow({}, {}, {});
    // The window is created with empty hooks and gets the real ones here. The first makes a new
    // pane for a tab number, with Themes for anything but 0 and 1; the second receives a click on
    // a tab button.
    mainWindow.setHooks({[&](int tab) -> QWidget* {
                         switch (tab) {
                             case 0: return new ui::GeneralPane(prefs.config, setupSwitch);
                             case 1: return new ui::DevicesPane(devices, bundle, [] {});
                             default: return new ui::ThemesPane(themes, bundle);
                         }
                     },
                     [&](int tag) { delegate.switchTab(tag); }, {}});
    // This delegate drives the real window, whereas the click hook above reports to the rig's own
    // delegate.
    PreferencesAppDelegate real({machine.dispatch, bundle, kBundlePath, prefs.config, workspace, application, loginItems,
                                 processType, appearance, updater, alerts, mainWindow, devices, wizard, wizardWindow});
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow, kWaitMs));
    real.selectTab(0);
    QApplication::processEvents();
    // Read after the first tab has settled. Every later switch is measured against this one value,
    // so even a small drift on each switch would add up and show.
    const int top = mainWindow.geometry().top();
    // Starting from tab 0, this order reaches the Themes pane from both of the others and also
    // returns to General.
    for (int tab : {1, 2, 0, 2}) {
        // The click goes to the rig's delegate, so the real one is told to select the tab
        // separately.
        QTest::mouseClick(mainWindow.tabButton(tab), Qt::LeftButton);
        real.selectTab(tab);
        QWidget* pane = mainWindow.containerView()->pane();
        ASSERT_NE(pane, nullptr);
        // The 72 pixels are the part of the window above the pane: a pane 300 high needs a window
        // 372 high. The height is waited for because a resize may not be complete when selectTab
        // returns.
        EXPECT_TRUE(QTest::qWaitFor([&] { return mainWindow.height() == 72 + pane->height(); }, kWaitMs)) << tab;
        EXPECT_EQ(mainWindow.width(), pane->width());
        EXPECT_EQ(mainWindow.geometry().top(), top) << tab;
        EXPECT_EQ(pane->y(), 0);
        // Checking all three buttons each time proves that the earlier tab was released as well as
        // the new one pressed.
        for (int b = 0; b < 3; ++b) EXPECT_EQ(mainWindow.tabButton(b)->isChecked(), b == tab);
    }
}

}  // namespace
}  // namespace morvala
