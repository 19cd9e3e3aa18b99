// The agent's desktop adapters on the test display: the main queue on Qt's loop, the tray menu,
// alerts, the clipboard and the application object.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Sim/SimBundle.h"
#include "tests/Desktop/DisplayApplication.h"
#include "tests/Desktop/TestDisplay.h"
#include "tests/Support/Wait.h"
#include "Platform/Qt/ClipboardPasteboard.h"
#include "Platform/Qt/MessageBoxAlerts.h"
#include "Platform/Qt/QtApplication.h"
#include "Platform/Qt/QtMainQueue.h"
#include "Platform/Qt/TrayIconEngine.h"
#include "Platform/Qt/TrayStatusBar.h"

namespace morvala {
namespace {

using test::kWaitMs;

// Initialising this constant is what registers the environment, before main can reach
// RUN_ALL_TESTS. GoogleTest takes ownership of the object, so it is not deleted here.
const auto* const ownDisplay = ::testing::AddGlobalTestEnvironment(new test::DisplayApplication);

// Gives each test its own dispatcher and queue. The declaration order matters: mainQueue refers to
// dispatch, so it has to be built after it and destroyed before it.
class Desktop : public ::testing::Test {
protected:
    lnx::ThreadDispatch dispatch;
    ui::QtMainQueue mainQueue{dispatch};
};

// ---- The main queue on Qt's loop ----

TEST_F(Desktop, TasksPostedFromAnyThreadRunOnTheLoopThreadInOrder) {
    std::vector<int> ran;
    // Atomic because a task on the wrong thread, the very failure looked for, would write it from
    // there.
    std::atomic<bool> offLoopThread{false};
    const auto loopThread = std::this_thread::get_id();
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            dispatch.mainQueue().async([&, i] {
                if (std::this_thread::get_id() != loopThread) offLoopThread = true;
                ran.push_back(i);
            });
    });
    // After the join all three tasks are posted, yet this thread has not run its loop since. An
    // empty list below therefore shows that tasks wait, not that they were late.
    poster.join();
    EXPECT_TRUE(ran.empty()) << "tasks wait for the loop";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }, kWaitMs));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(offLoopThread);
}

TEST_F(Desktop, ADelayedTaskRunsOnceNoEarlierThanItsDelayAndACancelledOneNever) {
    int ran = 0, cancelled = 0;
    // Taken before the task is scheduled, so the measured time includes the full delay and cannot
    // come out short because of the test itself.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration after{};
    dispatch.after(milliseconds(150), [&] {
        ++ran;
        after = std::chrono::steady_clock::now() - start;
    });
    // Its 50 ms would be over first, well before the 250 ms marker below, so a cancellation that
    // failed would be counted by the time the wait ends.
    dispatch.cancel(dispatch.after(milliseconds(50), [&] { ++cancelled; }));
    // Delayed tasks run in the order of their times: one due later shows the others had theirs.
    bool later = false;
    dispatch.after(milliseconds(250), [&] { later = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return later; }, kWaitMs));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_GE(after, std::chrono::milliseconds(150));
}

// A modal alert runs a nested loop inside a task; tasks queued meanwhile, delayed or not, still run.
// Opens a nested loop from a main-queue task, as an alert does, until a task ends it (or two
// seconds, if none does); what ran, in order.
std::vector<std::string> runNestedLoop(lnx::ThreadDispatch& dispatch, const std::function<void(std::function<void()> quit)>& duringLoop) {
    std::vector<std::string> ran;
    bool closed = false;
    dispatch.mainQueue().async([&] {
        QEventLoop nested;
        // Ends the loop if no task does. "loop ended" is then recorded without "task" before it,
        // so the callers' comparisons fail instead of hanging. With nested as its context, the
        // timer is dropped once the loop object is gone.
        QTimer::singleShot(2000, &nested, &QEventLoop::quit);
        // The task may run after the time-out, when nested no longer exists. The QPointer is null
        // by then, and the task merely records itself.
        duringLoop([&ran, loop = QPointer<QEventLoop>(&nested)] {
            ran.push_back("task");
            if (loop) loop->quit();
        });
        nested.exec();
        ran.push_back("loop ended");
        closed = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, kWaitMs));
    // A task queued now runs after whatever the loop left queued.
    bool drained = false;
    // The quit task writes to ran by reference, so one still queued has to run before ran is
    // returned.
    dispatch.mainQueue().async([&] { drained = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return drained; }, kWaitMs));
    return ran;
}

TEST_F(Desktop, ATaskPostedWhileANestedLoopRunsRunsInsideIt) {
    const auto ran = runNestedLoop(dispatch, [&](std::function<void()> quit) {
        // Joined before nested.exec() starts, so the task is already queued by then and quit is
        // still alive when the thread reads it. To come before "loop ended", the task must be run
        // by the nested loop, since the outer task has not returned.
        std::thread([&] { dispatch.mainQueue().async(quit); }).join();
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"task", "loop ended"}));
}

TEST_F(Desktop, ADelayedTaskQueuedBeforeANestedLoopRunsInsideIt) {
    std::function<void()> quit;
    // Captures the variable, which is still empty here. The nested loop's task has to fill it
    // before the 100 ms are over, as calling an empty std::function throws.
    dispatch.after(milliseconds(100), [&] { quit(); });
    const auto ran = runNestedLoop(dispatch, [&](std::function<void()> q) { quit = std::move(q); });
    EXPECT_EQ(ran, (std::vector<std::string>{"task", "loop ended"}));
}

// ---- The tray menu ----

// A hot key as the menu writes it: the test's own spelling of the key code.
QString hotKeyText(const Value& hotKey) { return QStringLiteral("Key %1").arg(hotKey["keyCode"].integerValue()); }

class RecordingDelegate final : public MenuDelegate {
public:
    void menuNeedsUpdate(Menu& menu) override {
        ++updates;
        // Adds the device only while the header stands alone. The first update turns one item into
        // two; the second finds two and adds no duplicate.
        if (menu.numberOfItems() == 1) menu.insertItemWithTitle("Phone & Tablet", nullptr, "", 1)->setIndentationLevel(1);
    }
    int updates = 0;
};

QStringList shownTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    return texts;
}

TEST_F(Desktop, TheMenuAsksItsDelegateEachTimeBeforeItOpens) {
    ui::QtMenu menu(dispatch, hotKeyText);
    RecordingDelegate delegate;
    menu.insertItemWithTitle("Morvala", nullptr, "", 0);
    menu.setDelegate(&delegate);
    for (int i = 1; i <= 2; ++i) {
        menu.menu()->popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.menu()->isVisible(); }, kWaitMs));
        // Equality with i means exactly one update per opening: 1 after the first popup, 2 after
        // the second.
        EXPECT_EQ(delegate.updates, i);
        menu.menu()->hide();
    }
    // Indented one level under the header; an ampersand is shown, not taken as a mnemonic.
    EXPECT_EQ(shownTexts(menu.menu()), (QStringList{"Morvala", "    Phone && Tablet"}));
    // The doubled ampersand and the indent belong to the QAction's text; the item keeps its title
    // as given.
    EXPECT_EQ(menu.itemAtIndex(1)->title(), "Phone & Tablet");
    EXPECT_FALSE(menu.menu()->actions().at(0)->isEnabled()) << "an item without an action cannot be chosen";
}

TEST_F(Desktop, ItemsGoWhereTheyAreInsertedAndLeaveWhenRemoved) {
    ui::QtMenu menu(dispatch, hotKeyText);
    menu.insertItemWithTitle("Header", nullptr, "", 0);
    menu.insertItemWithTitle("Quit", [](MenuItem&) {}, "q", 1);
    // Index 1 is taken by "Quit", which moves to 2.
    auto device = menu.insertItemWithTitle("Phone", [](MenuItem&) {}, "", 1);
    // An index past the end appends: 99 becomes position 3 here.
    menu.insertItemWithTitle("Last", [](MenuItem&) {}, "", 99);
    EXPECT_EQ(shownTexts(menu.menu()), (QStringList{"Header", "Phone", "Quit", "Last"}));
    EXPECT_EQ(menu.menu()->actions().at(2)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    menu.removeItem(device);
    EXPECT_EQ(shownTexts(menu.menu()), (QStringList{"Header", "Quit", "Last"}));
    EXPECT_EQ(menu.numberOfItems(), 3u);
    // Three items remain at 0 to 2, so index 3 is the first one out of range and gives null.
    EXPECT_EQ(menu.itemAtIndex(3), nullptr);
}

TEST_F(Desktop, SeparatorsCountAsItemsAndAHotKeyIsShownInTheShortcutColumn) {
    ui::QtMenu menu(dispatch, hotKeyText);
    menu.insertItemWithTitle("Header", nullptr, "", 0);
    menu.insertSeparatorAtIndex(1);
    menu.insertItemWithTitle("Quit", [](MenuItem&) {}, "", 2);
    // Inserted at 1, it pushes the separator to 2 and "Quit" to 3. This works only if separators
    // take up an index like other items.
    auto phone = menu.insertItemWithTitle("Phone", [](MenuItem&) {}, "", 1);
    Value hotKey = Value::dictionary();
    hotKey.set("keyCode", Value(18));
    // Qt draws the part of an action's text after a tab in the shortcut column, hence "Phone\tKey
    // 18" below. It is display text and sets no shortcut on the action.
    phone->setHotKey(hotKey);
    phone->setIndentationLevel(1);
    EXPECT_EQ(shownTexts(menu.menu()), (QStringList{"Header", "    Phone\tKey 18", "", "Quit"}));
    EXPECT_TRUE(menu.menu()->actions().at(2)->isSeparator());
    EXPECT_EQ(menu.numberOfItems(), 4u);
    // Without a key code the tab has to go as well, not just the text after it.
    phone->setHotKey(Value::dictionary());
    EXPECT_EQ(menu.menu()->actions().at(1)->text(), "    Phone") << "an empty hot key shows nothing";
}

TEST_F(Desktop, AChosenItemActsOnTheMainQueueAfterTheMenuClosed) {
    ui::QtMenu menu(dispatch, hotKeyText);
    std::vector<std::string> chosen;
    auto item = menu.insertItemWithTitle("Phone", [&](MenuItem& sender) { chosen.push_back(sender.title()); }, "", 0);
    // trigger() calls its slots before it returns, so an empty list on the next line shows that
    // the handler was queued instead of being called directly.
    menu.menu()->actions().at(0)->trigger();
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chosen.empty(); }, kWaitMs));
    EXPECT_EQ(chosen, (std::vector<std::string>{"Phone"}));
}

// The colour of the icon's opaque pixels.
std::set<QRgb> opaqueColours(const QIcon& icon) {
    const QImage image = icon.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    std::set<QRgb> colours;
    // Partly transparent pixels, such as smoothed edges, are skipped. The mask then removes the
    // alpha byte, so 0xFF101010 is stored as 0x101010 and an icon of one colour gives a set of
    // one.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) colours.insert(image.pixel(x, y) & 0xFFFFFF);
    return colours;
}

// Reads the icon from the source tree. A file that cannot be opened gives an empty string, not an
// error.
std::string agentResource(const char* name) {
    std::ifstream in(std::string(MORVALA_SOURCE_DIR) + "/Resources/Agent/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST_F(Desktop, TheTemplateIconIsNamedInTheIconThemeAndOutOfATrayTakesThePanelTextColour) {
    sim::SimBundle bundle;
    bundle.setResource("menuBarIcon.svg", agentResource("menuBarIcon.svg"));
    // Without a tray on this display, neither answer is asked for.
    ui::TrayStatusBar bar(bundle, {QStringLiteral("com.vostra.mvk.agent.site-symbolic"), [] { return std::optional<QColor>(Qt::red); },
                                   [](const QRect&) { return std::optional<QColor>(Qt::green); }});
    // The cast reaches trayIcon(), which the checks below need to read the icon actually set.
    auto item = std::dynamic_pointer_cast<ui::TrayStatusItem>(bar.statusItemWithLength(20));
    ASSERT_NE(item, nullptr);
    // The palette belongs to the whole application, so it is put back at the end; otherwise later
    // tests would run with the dark one.
    const QPalette original = QApplication::palette();

    QPalette light = original;
    light.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));
    QApplication::setPalette(light);
    item->setImage("menuBarIcon", true);
    EXPECT_EQ(item->trayIcon().icon().name(), QStringLiteral("com.vostra.mvk.agent.site-symbolic"));
    // Red or green in this set would mean that one of the two colour callbacks had been used
    // instead of the palette.
    EXPECT_EQ(opaqueColours(item->trayIcon().icon()), (std::set<QRgb>{0x101010}));

    QPalette dark = original;
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    QApplication::setPalette(dark);
    // setImage is not called again: the item has to notice the palette change and recolour itself.
    // That may need a turn of the loop, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opaqueColours(item->trayIcon().icon()) == std::set<QRgb>{0xF0F0F0}; }, kWaitMs));
    QApplication::setPalette(original);
}

TEST_F(Desktop, AOneColourIconTakesTheEndThatStandsOutOnThePanel) {
    struct Case {
        QColor panel;
        QColor tint;
    };
    const Case cases[] = {
        {QColor(0x00, 0x00, 0x00), QColor(0xF5, 0xF5, 0xF5)},  // tint2's own panel
        {QColor(0xEC, 0xEC, 0xEC), QColor(0x20, 0x20, 0x20)},
        {QColor(0x3C, 0x6E, 0xB4), QColor(0xF5, 0xF5, 0xF5)},  // a mid blue
        {QColor(0xF0, 0xC0, 0x40), QColor(0x20, 0x20, 0x20)},  // a light orange
    };
    // Checks the exact tint and a contrast of at least 3:1. The mid blue is a close case: the
    // light tint reaches about 4.7:1 on it, the dark one about 3.2:1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel.name().toStdString());
        EXPECT_EQ(ui::contrastingTint(c.panel), c.tint);
        EXPECT_GE(ui::contrastRatio(ui::contrastingTint(c.panel), c.panel), 3.0);
    }
    // These are WCAG contrast ratios, (lighter + 0.05) / (darker + 0.05) on relative luminance.
    // Black and white give 1.05 / 0.05 = 21; the grey has a luminance of about 0.184, so 1.05 /
    // 0.234 is about 4.48.
    EXPECT_NEAR(ui::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ui::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
}

// ---- Alerts ----

// Acts on the alert once it is up, from inside its modal loop.
void whenAlertIsUp(const std::function<void(QMessageBox&)>& act) {
    // Has to be called before runModal, which blocks until the box closes. The zero timer fires
    // once a loop runs, normally the alert's own, and then waits for the box to become active. The
    // action must close the box, or runModal does not return. It is captured by value because the
    // timer fires after this function has returned.
    QTimer::singleShot(0, [act] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, kWaitMs));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(*box);
    });
}

TEST_F(Desktop, AnAlertShowsItsTextsAndGivesTheIndexOfTheButtonChosen) {
    ui::MessageBoxAlerts alerts;
    // The second button is both the default and the last one, so Return, Space, Escape and the
    // click all lead to index 1.
    const AlertContent question{"Help improve Morvala?", "Counts stay here.", {"Count Usage", "Don't Count"}, AlertStyle::Warning, 1};
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> act;
        std::size_t expected;
    };
    const Case cases[] = {
        {"Return takes the default button", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, 1},
        {"Space presses it as well", [](QMessageBox& box) { QTest::keyClick(box.focusWidget(), Qt::Key_Space); }, 1},
        {"Escape takes the last button", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, 1},
        {"a click on the second", [](QMessageBox& box) { box.buttons().at(1)->click(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text, informative;
        // The texts are copied while the box is open; after runModal returns there is no box left
        // to ask.
        whenAlertIsUp([&](QMessageBox& box) {
            text = box.text();
            informative = box.informativeText();
            c.act(box);
        });
        EXPECT_EQ(alerts.runModal(question), c.expected);
        EXPECT_EQ(text, "Help improve Morvala?");
        EXPECT_EQ(informative, "Counts stay here.");
    }
}

TEST_F(Desktop, AnAlertOfAWindowIsTransientForIt) {
    QWidget window;
    window.resize(500, 400);
    window.show();
    // The window must be on screen first, so that it has a native handle for the alert to be
    // transient for.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWaitMs));
    ui::MessageBoxAlerts alerts([&]() -> QWidget* { return &window; });
    QWindow* transientParent = nullptr;
    whenAlertIsUp([&](QMessageBox& box) {
        // Read from inside the modal loop, because the box has a native window only while it is
        // up. Closing it then lets runModal return.
        transientParent = box.windowHandle()->transientParent();
        box.close();
    });
    alerts.runModal({"An update is ready", "", {"Ok"}, AlertStyle::Informational});
    EXPECT_EQ(transientParent, window.windowHandle());
}

TEST_F(Desktop, TheBluetoothOffAlertIsCriticalWithItsOneButton) {
    ui::MessageBoxAlerts alerts;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    whenAlertIsUp([&](QMessageBox& box) {
        icon = box.icon();
        for (auto* button : box.buttons()) buttons << button->text();
        // Closing the window presses no button, yet the caller still gets a valid index: 0, that
        // of the single button.
        box.close();  // the window's close button
    });
    EXPECT_EQ(alerts.runModal({"Bluetooth is off", "Please enable Bluetooth", {"Ok"}, AlertStyle::Critical}), 0u);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QStringList{"Ok"});
}

// ---- Clipboard and application ----

TEST_F(Desktop, ThePasteboardIsTheClipboardsTextAndNothingWithoutText) {
    ui::ClipboardPasteboard pasteboard;
    QGuiApplication::clipboard()->setText(QStringLiteral("h\u00e9llo \U0001F600"), QClipboard::Clipboard);
    // The primary selection is a separate buffer on X11. Filling it with other text shows that the
    // pasteboard reads the clipboard proper.
    QGuiApplication::clipboard()->setText(QStringLiteral("the primary selection"), QClipboard::Selection);
    EXPECT_EQ(pasteboard.firstText(), std::optional<std::string>("h\u00e9llo \U0001F600"));
    // Clears the clipboard alone, so the empty answer also rules out falling back to the
    // selection.
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    EXPECT_EQ(pasteboard.firstText(), std::nullopt);
}

TEST_F(Desktop, EditActionsGoToTheFocusedWidget) {
    ui::QtApplication application(nullptr);
    QLineEdit field;
    field.setText(QStringLiteral("typed"));
    field.show();
    field.activateWindow();
    field.setFocus();
    // Focus arrives through the window system some time after the request. Without the wait the
    // actions could be sent while no widget has the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &field; }, kWaitMs));
    EXPECT_TRUE(application.sendAction("selectAll:"));
    EXPECT_TRUE(application.sendAction("cut:"));
    // Cutting empties the field only if "selectAll:" took effect first, so this checks both
    // actions. The undo below then has that one cut to take back.
    EXPECT_EQ(field.text(), QString());
    EXPECT_TRUE(application.sendAction("undo:"));
    EXPECT_EQ(field.text(), QStringLiteral("typed"));
    // An unknown name is reported as not handled, even though a widget has the focus.
    EXPECT_FALSE(application.sendAction("noSuchAction:"));
}

TEST_F(Desktop, TerminateTellsTheDelegateOnceAndEndsTheLoop) {
    int willTerminate = 0;
    ui::QtApplication application([&] { ++willTerminate; });
    // Queued so that it runs inside exec(): a quit requested before the loop starts has no effect,
    // and exec() would not return. The second call checks that the delegate is not told again.
    dispatch.mainQueue().async([&] {
        application.terminate();
        application.terminate();
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(willTerminate, 1);
}

}  // namespace
}  // namespace morvala
