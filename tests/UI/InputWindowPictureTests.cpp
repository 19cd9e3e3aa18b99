/*
 * Checks the input window by the pixels it shows. The tests connect through the rig, move its
 * simulated clock to a chosen moment, take a picture and compare single points with expected
 * colours. As the animations follow that clock and not real time, a fade, blink or wave can be
 * caught in an exact phase. Where the display or the event loop must act, the tests wait with
 * qWaitFor instead. The last test looks at no window and only checks that the bundled pictures
 * parse.
 */
#include <QColor>
#include <QCoreApplication>
#include <QSvgRenderer>
#include <QTimer>

#include <gtest/gtest.h>

#include "Foundation/PropertyList.h"
#include "tests/UI/InputWindowRig.h"

namespace morvala {
namespace {

// Window points (y down) away from picture and title, and on the indicator.
const QPoint kBackground{20, 110};
const QPoint kLeftEdge{0, 110};
const QPoint kCaret{140, 85};
const QPoint kBesideCaret{146, 85};  // on the device picture's screen, as the caret is
const QPoint kPillBetweenDots{134, 92};
// A raised dot covers its point here; while the dot is down the pill's colour shows there.
const QPoint kDot1Top{128, 79};
const QPoint kDot2Top{140, 79};
// Seconds in one wave of the dots; the second dot peaks a third of it, about 0.27 s, after the
// first.
constexpr double kBounce = 0.8;

// The largest difference in one channel, not the sum: (191, 189, 190) against (185, 190, 190)
// gives 6. Alpha is left out, so tests that care about transparency read it themselves.
int distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

::testing::AssertionResult near(const QImage& image, QPoint at, QColor expected, int tolerance = 3) {
    const QColor seen = image.pixelColor(at);
    if (distance(seen, expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << at.x() << ", " << at.y() << ") " << seen.name().toStdString()
                                         << " instead of " << expected.name().toStdString();
}

const QColor kPhoneGreen(39, 174, 96);
const QColor kWhite(255, 255, 255);
const QColor kLightBackground(255, 252, 253);

class InputWindowPictures : public ::testing::Test, protected test::InputWindowRig {};

TEST_F(InputWindowPictures, TheLightThemeIsAnAlmostWhitePanelWithAGreyBorder) {
    ASSERT_TRUE(startConnecting());
    // Lets the fade-in finish; before that the panel is still partly transparent.
    dispatch().advanceSeconds(0.25);
    const QImage image = shot();
    EXPECT_TRUE(near(image, kBackground, kLightBackground));
    // Half-transparent grey over the panel.
    EXPECT_TRUE(near(image, kLeftEdge, QColor(191, 189, 190), 6));
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "round corners, see-through outside";
}

TEST_F(InputWindowPictures, DraggingItsBackgroundMovesTheWindow) {
    ASSERT_TRUE(startConnecting());
    const QPoint start = window().pos();
    QTest::mousePress(&window(), Qt::LeftButton, {}, kBackground);
    QTest::mouseMove(&window(), kBackground + QPoint(40, 25));
    QTest::mouseRelease(&window(), Qt::LeftButton, {}, kBackground + QPoint(40, 25));
    // The X server confirms a move when it likes; a confirmation of the window's earlier place
    // may still come in between.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window().pos() == start + QPoint(40, 25); }, test::kWaitMs))
        << "at " << window().pos().x() << "," << window().pos().y() << " from " << start.x() << "," << start.y();
}

TEST_F(InputWindowPictures, TheDarkThemeIsADarkPanelWithoutABorder) {
    // Set before connecting, so the window is in the dark theme from its first picture.
    config().setValue(true, "DarkMode");
    ASSERT_TRUE(startConnecting());
    dispatch().advanceSeconds(0.25);
    const QImage image = shot();
    const QColor panel = image.pixelColor(kBackground);
    EXPECT_LT(panel.lightness(), 24) << panel.name().toStdString();
    // Compared with the panel colour just seen, not a constant: an edge that looks like the panel
    // has no border.
    EXPECT_TRUE(near(image, kLeftEdge, panel, 2)) << "no border";
}

TEST_F(InputWindowPictures, ThePanelFadesInOverAQuarterSecond) {
    ASSERT_TRUE(startConnecting());
    dispatch().advanceSeconds(0.1);
    const int early = shot().pixelColor(kBackground).alpha();
    // Together with the 0.1 s above this makes the full 0.25 s.
    dispatch().advanceSeconds(0.15);
    EXPECT_LT(early, 255) << "still fading in";
    EXPECT_EQ(shot().pixelColor(kBackground).alpha(), 255);
}

TEST_F(InputWindowPictures, TheCaretHasTheDeviceTypesColourAndBlinks) {
    ASSERT_TRUE(startConnecting());
    const double connected = finishConnecting();
    advanceTo(connected + 0.25);  // turned into the caret; the blink starts
    QImage image = shot();
    // The device picture lies behind the caret, so a hidden caret is recognised by this colour and
    // not by the panel's.
    const QColor screen = image.pixelColor(kBesideCaret);
    EXPECT_TRUE(near(image, kCaret, kPhoneGreen, 40)) << "shown";
    EXPECT_TRUE(near(image, kPillBetweenDots, screen)) << "narrowed to a caret";
    // The blink has a period of one second counted from 0.25: shown at 0.25, hidden at 0.75, shown
    // again at 1.25.
    advanceTo(connected + 0.25 + 0.5);
    EXPECT_TRUE(near(shot(), kCaret, screen)) << "hidden at the bottom of the blink";
    advanceTo(connected + 0.25 + 1.0);
    EXPECT_TRUE(near(shot(), kCaret, kPhoneGreen, 40)) << "shown again a period later";
}

TEST_F(InputWindowPictures, WhileTypingTheDotsRiseInTurnOnTheColouredPill) {
    ASSERT_TRUE(startConnecting());
    const double connected = finishConnecting();
    window().contentView()->setTyping(true);
    // Two whole waves, 1.6 s, after connecting: the pill has its full width and the wave is at its
    // start again.
    advanceTo(connected + 2 * kBounce);
    QImage image = shot();
    EXPECT_TRUE(near(image, kPillBetweenDots, kPhoneGreen));
    EXPECT_TRUE(near(image, kDot1Top, kWhite, 10)) << "the first dot up at the start of the wave";
    EXPECT_TRUE(near(image, kDot2Top, kPhoneGreen, 10));

    advanceTo(connected + 2 * kBounce + kBounce / 3);
    image = shot();
    EXPECT_TRUE(near(image, kDot1Top, kPhoneGreen, 10));
    EXPECT_TRUE(near(image, kDot2Top, kWhite, 10)) << "the second dot up a third in";
}

TEST_F(InputWindowPictures, RepaintsOnlyWhileSomethingMovesAndNeverWhileHidden) {
    ASSERT_TRUE(startConnecting());
    test::PaintCounter counter(window());
    // The clock moves a frame at a time, as it does for the agent; a frame that moves nothing is not painted.
    const auto turned = [&] {
        // Runs each time qWaitFor polls; the events handled between polls let the window paint the
        // frame.
        dispatch().advanceSeconds(1.0 / 60);
        return counter.paints >= 3;
    };
    EXPECT_TRUE(QTest::qWaitFor(turned, 5000)) << "the spinner turns";
    finishConnecting();
    controller.disconnect();
    dispatch().runPending();
    dispatch().advanceSeconds(0.25);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window().isVisible(); }, test::kWaitMs));
    // Only the frame timer repaints unasked: stopped, and with what was posted handled, nothing
    // can paint the hidden window any more.
    const auto* frames = window().findChild<QTimer*>("frameTimer");
    ASSERT_NE(frames, nullptr);
    EXPECT_FALSE(frames->isActive());
    // Cleared only once the timer is known to be stopped, so a paint counted from here on can come
    // only from events still waiting.
    counter.paints = 0;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
}

// A frame paints only what moved; what the display then shows must be the whole picture of
// that moment: the pill turning from the caret, then the dots rising and falling.
TEST_F(InputWindowPictures, AFramePaintedAloneShowsWhatAWholeRepaintShows) {
    ASSERT_TRUE(startConnecting());
    const double connected = finishConnecting();
    // Lets the indicator become the caret first, so that typing starts the turn back into the
    // pill.
    advanceTo(connected + 0.25);
    window().contentView()->setTyping(true);
    const double typing = window().contentView()->layerContext().now();
    // Starts the comparison from a completely painted window; the picture itself is not needed.
    shot();
    test::PaintCounter counter(window());
    // The times must rise, as the clock only moves forward; they run from the pill's turn past one
    // full 0.8 s wave into the second.
    for (const double t : {0.05, 0.1, 0.2, 0.3, 0.5, 0.8, 1.1, 1.35}) {
        SCOPED_TRACE(t);
        advanceTo(typing + t);
        const int before = counter.paints;
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > before; }, test::kWaitMs)) << "a frame comes";
        // Grabbed from the screen before shot(), whose whole repaint would replace the partly
        // painted frame under test.
        const QImage framed = window().screen()->grabWindow(window().winId()).toImage();
        const QImage whole = shot();
        // Equal sizes keep each point of the loop inside both images; tolerance 0 then demands
        // equal red, green and blue.
        ASSERT_EQ(framed.size(), whole.size());
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                ASSERT_TRUE(near(framed, {x, y}, whole.pixelColor(x, y), 0));
    }
}

TEST_F(InputWindowPictures, EveryDeviceTypeAndTheSpinnerHaveAPictureInEachTheme) {
    std::vector<std::string> names{"loadingIconWhite", "loadingIconBlack"};
    const Value types = PropertyList::decode(*bundle.contentsOfResource("DeviceTypes", "plist")).value;
    for (const Value& type : types.arrayValue()) {
        names.push_back(type["type"].stringValue() + "IconBlack");
        names.push_back(type["type"].stringValue() + "IconWhite");
    }
    // The two spinner names are always there, so more than two proves that the device type list
    // was not empty.
    ASSERT_GT(names.size(), 2u);
    for (const std::string& name : names) {
        auto bytes = bundle.contentsOfResource(name, "svg");
        ASSERT_TRUE(bytes) << name;
        QSvgRenderer renderer(QByteArray::fromStdString(*bytes));
        EXPECT_TRUE(renderer.isValid()) << name;
    }
}

}  // namespace
}  // namespace morvala
