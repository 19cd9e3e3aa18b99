/*
 * Puts an InputView on a simulated connection, bundle and window, and checks what it shows for a
 * device, a theme, an error or a paste. A test changes the controller or calls the view directly,
 * then moves the dispatch queue by hand, since showing the window, changing the layers and ending
 * a fade wait for the queue. Layer model values and strings give the state that was set, while
 * presentationAt and renderTree give what is drawn at a chosen moment of an animation. The fixture
 * builds the view at the first call of view(), so settings and resources that it should start with
 * go in before that call.
 */
#include "Agent/InputView.h"

#include <numbers>

#include <gtest/gtest.h>

#include "Agent/DeviceClass.h"
#include "Layers/LayerTree.h"
#include "Platform/Sim/SimBundle.h"
#include "tests/Agent/ConnectionRig.h"

namespace morvala {
namespace {

using layers::Color;
constexpr double kTolerance = 1e-6;
constexpr layers::Size kViewSize{280, 220};

// Each entry serves a case of the colour lookup. The second phone entry would turn the colour to
// red 9 if a later entry won, tv mixes a real, an integer and a string, and watch has no colour at
// all.
constexpr const char* kDeviceTypes = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
  <dict><key>type</key><string>phone</string>
    <key>color</key><dict><key>red</key><integer>0</integer><key>green</key><integer>128</integer><key>blue</key><integer>255</integer></dict></dict>
  <dict><key>type</key><string>phone</string>
    <key>color</key><dict><key>red</key><integer>9</integer></dict></dict>
  <dict><key>type</key><string>tv</string>
    <key>color</key><dict><key>red</key><real>255</real><key>green</key><integer>64</integer><key>blue</key><string>1</string></dict></dict>
  <dict><key>type</key><string>watch</string></dict>
</array></plist>)";

// Keeps the calls in order, so a test can tell a lone "show" from a "hide" that came before or
// after it.
class RecordingWindow final : public InputViewWindow {
public:
    void showWindow() override { calls.push_back("show"); }
    void hideWindow() override { calls.push_back("hide"); }
    std::vector<std::string> calls;
};

class InputViewTest : public ::testing::Test, protected test::ConnectionRig {
protected:
    InputViewTest() {
        // Filled in before any view exists. Both shades of each icon are there because the theme
        // decides which one is looked up.
        bundle.setResource("DeviceTypes.plist", kDeviceTypes);
        for (const char* name : {"phoneIconBlack.svg", "phoneIconWhite.svg", "loadingIconWhite.svg", "loadingIconBlack.svg"})
            bundle.setResource(name, "<svg/>");
    }
    // Later calls return the same view. After view_.reset() the next call builds a new one, which
    // starts from the settings and resources of that moment.
    InputView& view() {
        if (!view_) view_ = std::make_unique<InputView>(InputView::Parts{dispatch(), controller, config(), bundle, window}, kViewSize);
        return *view_;
    }
    double now() { return view().layerContext().now(); }
    std::vector<const layers::Layer*> rootSublayers() {
        std::vector<const layers::Layer*> layers;
        for (const auto& layer : view().layer().sublayers()) layers.push_back(layer.get());
        return layers;
    }
    // The order matters, because rootSublayers() is compared element by element. The error line
    // comes first, as it is in the tree before any device is set.
    std::vector<const layers::Layer*> connectingLayers() {
        return {&view().errorLayer(), &view().imageLayer(), &view().textLayer(), &view().spinnerLayer()};
    }
    std::vector<const layers::Layer*> connectedLayers() {
        return {&view().errorLayer(), &view().imageLayer(), &view().textLayer(), &view().typingLayer()};
    }
    // Builds the view first, so that it is there when the device is set. One simulated second is
    // enough for the connection to finish, and runPending() then runs what the last step left in
    // the queue.
    void connectPhone() {
        view();
        controller.setDevice(phone);
        controller.connect();
        dispatch().advance(seconds(1.0));
        dispatch().runPending();
    }
    // The controller has let go of its device when this returns, but the view's fade of 0.25
    // seconds still lies ahead. A test that needs the end of the fade has to advance the time
    // itself.
    void disconnectAll() {
        controller.disconnect();
        dispatch().runPending();
    }

    // A second program on the same machine. What it writes to its config reaches the view under
    // test through the queue, as a change made from outside.
    test::SimProgram preferences{machine};
    sim::SimBundle bundle;
    RecordingWindow window;
    // Declared last and so destroyed first, while the window and the bundle it was given still
    // exist.
    std::unique_ptr<InputView> view_;
};

TEST_F(InputViewTest, SetUpLaysOutTheLayersAndShowsOnlyTheErrorLine) {
    // The view is built on the next line, so the log compared at the end of the test holds just
    // what building it wrote.
    log.clear();
    EXPECT_EQ(rootSublayers(), std::vector<const layers::Layer*>{&view().errorLayer()});
    // With a height of 220 the title's anchor lies at 110 - 64 = 46 and the error line's at 110 -
    // 81 = 29. Both anchors are at y = 1 of their bounds, so the title, 17 high, covers 29 to 46
    // and the error line ends exactly where it begins.
    const double w = kViewSize.width, h = kViewSize.height;
    struct Case {
        const layers::Layer* layer;
        layers::Point anchor;
        layers::Size bounds;
        layers::Point position;
    };
    for (const Case& c : {Case{&view().textLayer(), {0, 1}, {w, 17}, {0, h / 2 - 64}},
                          Case{&view().errorLayer(), {0, 1}, {w, 15}, {0, h / 2 - 81}},
                          Case{&view().imageLayer(), {0.5, 0.5}, {180, 138}, {w / 2, h / 2 + 19}},
                          Case{&view().spinnerLayer(), {0.5, 0.5}, {28, 28}, {w / 2, h / 2 + 25}},
                          Case{&view().typingLayer(), {0.5, 0.5}, {48, 24}, {w / 2, h / 2 + 25}}}) {
        EXPECT_EQ(c.layer->model().anchorPoint, c.anchor);
        EXPECT_EQ(c.layer->model().bounds, c.bounds);
        EXPECT_EQ(c.layer->model().position, c.position);
    }
    EXPECT_EQ(view().layer().model().cornerRadius, 16);
    EXPECT_EQ(view().layer().model().backgroundColor, Color::clear());
    EXPECT_EQ(view().textLayer().fontName(), "Helvetica Neue");
    EXPECT_EQ(view().textLayer().fontSize(), 15);
    EXPECT_EQ(view().errorLayer().fontSize(), 13);
    // The outer parentheses keep the macro from taking the commas inside the braces as separators
    // of its arguments.
    EXPECT_EQ(view().errorLayer().model().foregroundColor, (Color{1, 76 / 255.0, 76 / 255.0, 1}));
    EXPECT_EQ(view().imageLayer().contentsGravity(), layers::ContentsGravity::ResizeAspect);
    EXPECT_EQ(takeLog(), std::vector<std::string>{"Background color is Light"});
}

// The string "1" stays light although it reads as a number, and 2.5 is dark because any number
// other than zero counts as true.
TEST_F(InputViewTest, TheThemeFollowsDarkModeOnlyWhenItIsATrueNumber) {
    struct Case {
        Value darkMode;
        bool dark;
    };
    for (const Case& c : {Case{Value(), false}, Case{Value("1"), false}, Case{Value(false), false}, Case{Value(0), false},
                          Case{Value(true), true}, Case{Value(1), true}, Case{Value(2.5), true}}) {
        // The setting has to be in place before the old view goes, because the view() call below
        // builds a new one from it. The log is emptied after the setting is written, so one line
        // is expected from each round.
        config().setValue(c.darkMode, "DarkMode");
        log.clear();
        view_.reset();
        SCOPED_TRACE(c.darkMode.description());
        EXPECT_EQ(view().isDarkMode(), c.dark);
        EXPECT_EQ(takeLog(), std::vector<std::string>{c.dark ? "Background color is Dark" : "Background color is Light"});
        const Color lightBackground{1, 252 / 255.0, 253 / 255.0, 1}, lightTitle{39 / 255.0, 49 / 255.0, 64 / 255.0, 1};
        EXPECT_EQ(view().styledBackgroundColor(), c.dark ? Color::white(16 / 255.0, 0.8) : lightBackground);
        EXPECT_EQ(view().textLayer().model().foregroundColor, c.dark ? Color::white(226 / 255.0, 1) : lightTitle);
        EXPECT_EQ(view().spinnerLayer().contents(), c.dark ? "loadingIconWhite" : "loadingIconBlack");
        EXPECT_EQ(view().layer().model().borderColor, c.dark ? Color::clear() : Color::white(0.5, 0.5));
    }
}

TEST_F(InputViewTest, AThemeChangeReachesThePicturesOnlyWithTheNextDevice) {
    connectPhone();
    // The device icon and the spinner use opposite shades: the light theme takes the white phone
    // icon and the black spinner, the dark theme the black phone icon and the white spinner.
    EXPECT_EQ(view().imageLayer().contents(), "phoneIconWhite");
    preferences.config.setValue(true, "DarkMode");
    dispatch().runPending();
    EXPECT_EQ(view().spinnerLayer().contents(), "loadingIconWhite");
    EXPECT_EQ(view().imageLayer().contents(), "phoneIconWhite");
    disconnectAll();
    // Lets the fade of the old device run out before the same phone is set again.
    dispatch().advanceSeconds(1);
    connectPhone();
    EXPECT_EQ(view().imageLayer().contents(), "phoneIconBlack");
}

TEST_F(InputViewTest, TypeColoursComeFromTheFirstEntryOfTheType) {
    struct Case {
        std::string type;
        Color color;
    };
    // For tv, red 255 gives 1, green 64 gives 64/255, and the blue given as a string counts as 0.
    // A type without a colour and a type missing from the list both fall back to opaque red.
    for (const Case& c : {Case{"phone", {0, 128 / 255.0, 1, 1}}, Case{"tv", {1, 64 / 255.0, 0, 1}}, Case{"watch", {1, 0, 0, 1}},
                          Case{"toaster", {1, 0, 0, 1}}}) {
        EXPECT_EQ(view().colorFromDeviceType(c.type), c.color) << c.type;
    }
    EXPECT_EQ(view().deviceDescriptionByType("toaster"), Value());
}

TEST_F(InputViewTest, WithoutTheTypeListOrAPictureThereIsNoPictureAndThePillIsRed) {
    // Both resources go before connectPhone() builds the view. A missing picture leaves the
    // contents empty and does not stop the connection.
    bundle.removeResource("DeviceTypes.plist");
    bundle.removeResource("phoneIconWhite.svg");
    connectPhone();
    EXPECT_EQ(view().imageLayer().contents(), "");
    EXPECT_EQ(view().typingLayer().model().backgroundColor, (Color{1, 0, 0, 1}));
    EXPECT_EQ(view().iconImageFromDeviceType("phone"), std::nullopt);
}

// A type word in the name gives the type; without one, the host's class of device still gives a
// picture, as soon as the connection knows the host.
TEST_F(InputViewTest, ADeviceOfNoKnownTypeShowsThePictureOfItsHostsClassOfDevice) {
    bundle.setResource("tabletIconWhite.svg", "<svg/>");
    host->setClassOfDevice(0x5A011C);  // major class computer, minor class tablet
    auto unknown = makeDevice(test::kPhoneAddress, "Kasia", "undefined");
    view();
    controller.setDevice(unknown);
    EXPECT_EQ(view().imageLayer().contents(), "") << "the host is not known before the connection starts";
    controller.connect();
    EXPECT_EQ(view().imageLayer().contents(), "tabletIconWhite");
    dispatch().advance(seconds(1.0));
    dispatch().runPending();
    EXPECT_EQ(view().imageLayer().contents(), "tabletIconWhite");
    disconnectAll();
    // Longer than the 0.25 second fade, at whose end the picture is cleared.
    dispatch().advanceSeconds(0.5);
    EXPECT_EQ(view().imageLayer().contents(), "") << "cleared with the device, after the fade";

    // The device's own type wins over the class.
    connectPhone();
    EXPECT_EQ(view().imageLayer().contents(), "phoneIconWhite");
}

// The major class is in bits 8 to 12 and the minor class in bits 2 to 7. In 0x00011C these are 1
// and 7, a tablet, and in 0x00010C they would be 1 and 3, a laptop. The higher service bits do not
// change the type, and within major class 4 the minor class separates screens from a headset.
TEST(DeviceClass, TheClassOfDeviceNamesPhonesComputersTabletsAndScreens) {
    const struct {
        std::uint32_t classOfDevice;
        const char* type;
    } kCases[] = {
        {0x5A020C, "phone"},     // smartphone
        {0x200404, ""},          // wearable headset: audio, no screen
        {0x10010C, "computer"},  // laptop
        {0x000104, "computer"},  // desktop
        {0x00011C, "tablet"},    // computer, minor class tablet
        {0x000424, "tv"},        // set-top box
        {0x000438, "tv"},        // video monitor
        {0x00043C, "tv"},        // video display and loudspeaker
        {0x002540, ""},          // a keyboard
        {0x000000, ""},          // not known
    };
    for (const auto& c : kCases) EXPECT_EQ(deviceTypeOfClass(c.classOfDevice), c.type) << std::hex << c.classOfDevice;
}

TEST_F(InputViewTest, ADeviceShowsTheWindowThenFadesInPictureTitleAndASpinnerThatTurnsOncePer0_8s) {
    config().setValue(true, "DarkMode");
    view();
    // Strings, picture and pill colour change during this call, whereas the window and the new
    // sublayers wait for the queue to run.
    controller.setDevice(phone);
    EXPECT_EQ(view().textLayer().string(), "My Phone");
    EXPECT_EQ(view().imageLayer().contents(), "phoneIconBlack");
    EXPECT_EQ(view().typingLayer().model().backgroundColor, (Color{0, 128 / 255.0, 1, 1}));
    EXPECT_TRUE(window.calls.empty()) << "shown from the main queue, after the change";
    EXPECT_EQ(rootSublayers().size(), 1u);

    dispatch().runPending();
    EXPECT_EQ(window.calls, std::vector<std::string>{"show"});
    EXPECT_EQ(rootSublayers(), connectingLayers());
    // Taken straight after the queue has run, without advancing the time, so it is the moment at
    // which the fade and the spinner start.
    const double t0 = now();
    const layers::Layer& root = view().layer();
    EXPECT_EQ(root.model().borderWidth, 1);
    EXPECT_NEAR(root.presentationAt(t0).backgroundColor.alpha, 0, kTolerance) << "fades in from clear";
    // Half of the 0.25 second fade, so the final alpha of 0.8 is scaled by the easing curve at
    // 0.5.
    EXPECT_NEAR(root.presentationAt(t0 + 0.125).backgroundColor.alpha, 0.8 * layers::TimingFunction::easeOut()(0.5), kTolerance);
    EXPECT_EQ(root.presentationAt(t0 + 0.25).backgroundColor, Color::white(16 / 255.0, 0.8));

    const double pi = std::numbers::pi;
    // The angle falls from pi by a full turn in 0.8 seconds, pi - 2 * pi * t / 0.8. At 0.6 this
    // gives -pi/2, at 0.8 the next round starts at pi again, and 1.0 matches 0.2.
    for (auto [t, angle] : {std::pair{0.0, pi}, {0.2, pi / 2}, {0.4, 0.0}, {0.6, -pi / 2}, {0.8, pi}, {1.0, pi / 2}})
        EXPECT_NEAR(view().spinnerLayer().presentationAt(t0 + t).rotationZ, angle, kTolerance) << "at " << t;
}

TEST_F(InputViewTest, OnceConnectedTheSpinnerGivesWayToTheBlinkingCaret) {
    connectPhone();
    EXPECT_FALSE(controller.busy());
    EXPECT_EQ(rootSublayers(), connectedLayers());
    EXPECT_TRUE(view().spinnerLayer().animationKeys().empty());
    EXPECT_TRUE(view().typingLayer().waiting());
    const double t0 = now();
    // The change into the caret takes 0.25 seconds and ends at a horizontal scale of 0.66. After
    // that the blink is the one animation left on the layer.
    EXPECT_NEAR(view().typingLayer().presentationAt(t0 + 0.25).scaleX, 0.66, kTolerance);
    dispatch().advanceSeconds(0.25);
    EXPECT_EQ(view().typingLayer().animationKeys(), std::vector<std::string>{"blinker"});
}

TEST_F(InputViewTest, BusyEndingAgainWhileWaitingTurnsTheCaretAgainAndRestartsItsBlink) {
    connectPhone();
    dispatch().advanceSeconds(2);
    // The notification is handed to the view directly. The controller is already idle after
    // connecting, so its own state does not change here.
    view().observeValueForKeyPath("busy", controller, Change{Value(false)});
    EXPECT_EQ(view().typingLayer().animationForKey("blinker"), nullptr) << "the blink stops for the turn";
    const double t0 = now();
    EXPECT_LT(view().typingLayer().presentationAt(t0 + 0.1).scaleX, 0.99) << "the turn runs again";
    dispatch().advanceSeconds(0.25);
    ASSERT_EQ(view().typingLayer().animationKeys(), std::vector<std::string>{"blinker"});
    // A blink that had merely been resumed would carry its earlier start time.
    EXPECT_EQ(view().typingLayer().animationForKey("blinker")->beginTime, now());
}

// waiting() is true while the caret stands for a connected but idle keyboard, and false while the
// dots show. The blink belongs to the caret and goes with it.
TEST_F(InputViewTest, TypingShowsTheDotsAndStoppingShowsTheCaret) {
    connectPhone();
    dispatch().advanceSeconds(1);
    view().setTyping(true);
    EXPECT_FALSE(view().typingLayer().waiting());
    EXPECT_TRUE(view().typingLayer().animationForKey("blinker") == nullptr);
    view().setTyping(false);
    EXPECT_TRUE(view().typingLayer().waiting());
}

TEST_F(InputViewTest, BusyAgainWithTheDeviceSetTakesTheIndicatorAndItsAnimationsAway) {
    connectPhone();
    dispatch().advanceSeconds(1);
    // The controller keeps its device and its connection; just the view is told that it is busy.
    view().observeValueForKeyPath("busy", controller, Change{Value(true)});
    const auto layers = rootSublayers();
    EXPECT_TRUE(view().typingLayer().animationKeys().empty());
    EXPECT_EQ(std::count(layers.begin(), layers.end(), &view().typingLayer()), 0);
    EXPECT_EQ(std::count(layers.begin(), layers.end(), &view().spinnerLayer()), 0) << "no spinner until a device is set again";
}

TEST_F(InputViewTest, AnErrorShowsForOneSecondFromItsLastSetting) {
    view().setError("The clipboard holds more than 1024 characters");
    EXPECT_EQ(view().errorLayer().string(), "The clipboard holds more than 1024 characters");
    dispatch().advanceSeconds(0.5);
    view().setError("The clipboard holds more than 1024 characters");
    // This is 1.4999 seconds after the first setting but 0.9999 after the second. If the first
    // setting's timer still cleared the line, it would be empty by now. The remaining 0.0001
    // completes the second that counts.
    dispatch().advanceSeconds(0.9999);
    EXPECT_EQ(view().errorLayer().string(), "The clipboard holds more than 1024 characters");
    dispatch().advanceSeconds(0.0001);
    EXPECT_EQ(view().errorLayer().string(), "");
    EXPECT_EQ(view().error(), "");
}

TEST_F(InputViewTest, ClearingTheDeviceFadesEverythingButTheErrorLineAndThenHidesTheWindow) {
    connectPhone();
    dispatch().advanceSeconds(1);
    window.calls.clear();
    disconnectAll();
    ASSERT_EQ(controller.device(), nullptr);
    EXPECT_EQ(rootSublayers(), std::vector<const layers::Layer*>{&view().errorLayer()})
        << "the last teardown step brings no indicator back";
    const double t0 = now();
    // The layers have already left sublayers(), but the render tree still includes them while they
    // fade.
    const auto frame = layers::renderTree(view().layer(), t0 + 0.2);
    EXPECT_TRUE(std::any_of(frame.begin(), frame.end(), [&](const auto& item) { return item.layer == &view().imageLayer(); }))
        << "still fading out";
    EXPECT_EQ(view().layer().model().borderWidth, 0);

    // The title, picture and window have to last until the fade ends at 0.25 seconds, or the
    // content would vanish while it is still partly visible.
    dispatch().advanceSeconds(0.2499);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(view().textLayer().string(), "My Phone");
    dispatch().advanceSeconds(0.0001);
    EXPECT_EQ(window.calls, std::vector<std::string>{"hide"});
    EXPECT_EQ(view().textLayer().string(), "");
    EXPECT_EQ(view().imageLayer().contents(), "");
    EXPECT_EQ(layers::renderTree(view().layer(), now()).size(), 2u) << "root and error line";
}

TEST_F(InputViewTest, ADeviceSetAgainDuringTheFadeKeepsItsWindow) {
    connectPhone();
    disconnectAll();
    // Inside the 0.25 second fade, so the hiding of the window is still to come when the device is
    // set again. The later 0.5 seconds pass the moment at which it was due.
    dispatch().advanceSeconds(0.1);
    window.calls.clear();
    controller.setDevice(phone);
    dispatch().advanceSeconds(0.5);
    EXPECT_EQ(window.calls, std::vector<std::string>{"show"});
    EXPECT_EQ(view().textLayer().string(), "My Phone");
}

TEST_F(InputViewTest, OtherKeysAreLoggedAsTheyCome) {
    view();
    log.clear();
    view().observeValueForKeyPath("frame", controller, Change{Value(3)});
    EXPECT_EQ(takeLog().size(), 1u);
}

TEST_F(InputViewTest, TheProgressOfALongPasteTakesTheTitleLineUntilItEnds) {
    view();
    controller.setDevice(phone);
    view().setProgress("Typing 10 of 60 characters, Escape stops");
    EXPECT_EQ(view().textLayer().string(), "Typing 10 of 60 characters, Escape stops");
    // An empty progress text gives the line back to the device's name.
    view().setProgress({});
    EXPECT_EQ(view().textLayer().string(), "My Phone");
}

}  // namespace
}  // namespace morvala
