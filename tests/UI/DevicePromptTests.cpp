// The incoming-connection prompt as the agent shows it, on an X server of the test's own: a
// host not in the list opens its control channel, a person records a hot key with real key
// presses (XTest through xdotool) and clicks, or looks elsewhere.
#include "UI/Prompt/DevicePromptWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>

#include "Foundation/HotKeyDictionary.h"
#include "UI/Controls/ShortcutRecorder.h"
#include "tests/Agent/AgentRig.h"
#include "tests/Support/PrivateDisplay.h"
#include "tests/Support/ValuePrinter.h"
#include "tests/Support/Wait.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;
using namespace modifier_flags;

using test::kWaitMs;
constexpr std::uint16_t kKeyK = 0x28;
// The shipped list makes "Pixel 7" a phone; its light-theme picture is a red card here.
constexpr const char* kPhonePicture =
    "<svg xmlns='http://www.w3.org/2000/svg' width='180' height='138'><rect width='180' height='138' fill='#ff0000'/></svg>";

// Holds the X server and the QApplication that all tests in this program share, since Qt allows
// one application object at a time.
class PromptDisplay : public testing::Environment {
public:
    void SetUp() override {
        display = std::make_unique<test::PrivateDisplay>();
        ASSERT_FALSE(display->name().empty());
        ASSERT_TRUE(display->setLayout("us"));
        // Qt picks its platform and display while QApplication is constructed, so both variables
        // must be set before that. The xdotool commands started later inherit DISPLAY too and so
        // reach the same server.
        setenv("DISPLAY", display->name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // QApplication keeps references to argc and argv, so they must stay valid as long as it
        // does; hence static.
        static int argc = 1;
        static char name[] = "device_prompt_tests";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        // A light palette whatever the machine's style says, so the light picture is chosen.
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    void TearDown() override {
        // The application is a client of the display, so it has to close its connection before the
        // server is killed.
        application.reset();
        display.reset();
    }
    std::unique_ptr<test::PrivateDisplay> display;
    std::unique_ptr<QApplication> application;
};

// Registered during static initialization, before the tests run. GoogleTest takes ownership and
// deletes the object, so nothing here may.
const auto* const environment = testing::AddGlobalTestEnvironment(new PromptDisplay);

// Keeps processing Qt events between checks; a plain sleeping poll would block the very events the
// condition waits for.
bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }

// The agent's Bluetooth side with the real prompt window in place of the recording one.
class DevicePrompt : public testing::Test, protected test::AgentRig {
protected:
    DevicePrompt() {
        bundle.setResource("phoneIconWhite.svg", kPhonePicture);
        // The window is attached before windowDidLoad is called on the alert, and both come before
        // Bluetooth is set up, so a host can already be shown when it first connects.
        alert.setWindow(&prompt);
        alert.windowDidLoad();
        delegate.setupBluetooth();
        elsewhere.setWindowTitle("elsewhere");
        elsewhere.resize(200, 40);
        elsewhere.move(700, 600);
    }
    // The host opens its control channel; the prompt comes up with the focus.
    void hostKnocks() {
        host->openIncoming(bt::kPSMControl);
        // The simulated host's work is queued on the virtual dispatch; running it here is what
        // brings the prompt up.
        dispatch().runPending();
        ASSERT_TRUE(prompt.isVisible());
        // The focus tests need a prompt that really had the focus, or there would be none to lose.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&prompt, kWaitMs));
        // Drops the lines logged so far, so that a test compares just what its own steps add.
        takeLog();
    }
    void lookElsewhere() {
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(waitFor([&] { return !prompt.isActiveWindow(); }));
    }
    template <class Part>
    Part& part(const char* name) {
        Part* found = prompt.findChild<Part*>(name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    ui::ShortcutRecorder& recorder() { return part<ui::ShortcutRecorder>("hotKey"); }
    // Real key presses go through the X server to whichever window has the focus. xdotool may
    // return before Qt has handled them, so callers wait for the effect.
    static void press(const std::string& keys) { ASSERT_EQ(std::system(("xdotool key " + keys).c_str()), 0); }

    // Built from the rig's alert and bundle, which exist by then because base classes are
    // constructed before members.
    ui::DevicePromptWindow prompt{alert, bundle};
    QLineEdit elsewhere;
};

// A name without a type word: the picture comes from the host's class of device; with neither,
// the space stays empty.
TEST_F(DevicePrompt, AHostWhoseNameSaysNoTypeIsPicturedByItsClassOfDevice) {
    // Both rounds use the same prompt and the same name, so the second also shows that the first
    // host's picture does not linger.
    for (const std::uint32_t classOfDevice : {0x5A020Cu, 0u}) {
        SCOPED_TRACE(classOfDevice);
        auto stranger = bluetooth.addHost("5c-aa-bb-cc-dd-ee", "Kasia");
        stranger->setClassOfDevice(classOfDevice);
        stranger->openIncoming(bt::kPSMControl);
        dispatch().runPending();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt, kWaitMs));
        EXPECT_EQ(part<QLabel>("hostName").text(), "Kasia");
        const QLabel& picture = part<QLabel>("picture");
        const QImage shot = prompt.grab().toImage();
        // Widget geometry is in logical pixels and the grabbed image in device pixels: at a ratio
        // of 2, the point (90, 69) is read at (180, 138).
        const QColor middle = shot.pixelColor(picture.geometry().center() * shot.devicePixelRatio());
        if (classOfDevice) {
            EXPECT_EQ(middle, QColor(255, 0, 0)) << "the phone's picture";
        } else {
            EXPECT_TRUE(picture.pixmap().isNull());
            EXPECT_NE(middle, QColor(255, 0, 0));
        }
        QTest::mouseClick(&part<QPushButton>("ignore"), Qt::LeftButton);
        // The next round needs a closed prompt, or its wait for exposure would be met by the old
        // one.
        ASSERT_TRUE(waitFor([&] { return !prompt.isVisible(); }));
        EXPECT_EQ(alert.pictureTypeOfHost(), "undefined") << "the prompt is about no host once closed";
    }
}

TEST_F(DevicePrompt, ShowsTheHostAndAcceptingWithARecordedHotKeyAddsTheDeviceWithIt) {
    hostKnocks();
    EXPECT_EQ(part<QLabel>("hostName").text(), "Pixel 7");
    EXPECT_FALSE(recorder().isRecording()) << "until the field is picked";
    EXPECT_TRUE(prompt.testAttribute(Qt::WA_WState_Visible));
    EXPECT_TRUE(prompt.windowFlags() & Qt::WindowStaysOnTopHint);

    // The phone's picture sits at the left of the window.
    const QImage shot = prompt.grab().toImage();
    // Leaves a picture of the window in the temporary folder; no check reads it back.
    shot.save(QString::fromStdString(testing::TempDir()) + "device_prompt.png");
    const QLabel& picture = part<QLabel>("picture");
    ASSERT_FALSE(picture.pixmap().isNull());
    const QPoint inPicture = picture.geometry().center();
    EXPECT_EQ(shot.pixelColor(inPicture * shot.devicePixelRatio()), QColor(255, 0, 0));

    // Focus by itself does not start recording; the space key does, as the wait below confirms.
    // Without that wait the shortcut could arrive before the recorder listens.
    recorder().setFocus(Qt::TabFocusReason);
    press("space");
    ASSERT_TRUE(waitFor([&] { return recorder().isRecording(); }));
    press("ctrl+alt+k");
    ASSERT_TRUE(waitFor([&] { return !recorder().objectValue().isNil(); }));
    EXPECT_EQ(recorder().displayText(), "Ctrl+Alt+K");
    QTest::mouseClick(&part<QPushButton>("accept"), Qt::LeftButton);

    ASSERT_EQ(devicesController.devices().size(), 1u);
    const auto added = devicesController.devices()[0];
    EXPECT_EQ(added->title(), "Pixel 7");
    EXPECT_EQ(added->type(), "phone");
    // The recorded Ctrl and Alt are stored as kControl and kOption, and K as its Mac key code with
    // the plain character.
    EXPECT_EQ(added->hotkey(), makeHotKeyDictionary({kKeyK, kControl | kOption, "k"}));
    // The hot key is registered under the device's address, not its title.
    EXPECT_EQ(hotKeys.registeredIdentifiers(), Lines{test::kPhoneAddress});
    EXPECT_EQ(controller.device(), added);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_TRUE(recorder().objectValue().isNil()) << "cleared for the next host";
    EXPECT_EQ(takeLog()[0], "Accepted incomming connection from 'Pixel 7'");
}

TEST_F(DevicePrompt, LosingTheFocusClosesItTwoSecondsLaterAsIgnore) {
    hostKnocks();
    lookElsewhere();
    EXPECT_EQ(takeLog(), Lines{"Will close window in two seconds"});

    // Virtual time, so nothing really waits: 1.9 seconds is just short of the limit, and the next
    // 0.1 reaches it.
    dispatch().advanceSeconds(1.9);
    EXPECT_TRUE(prompt.isVisible());
    dispatch().advanceSeconds(0.1);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(takeLog(), (Lines{"Closing window by timeout", "Ignored incomming connection from 'Pixel 7'"}));
    EXPECT_TRUE(devicesController.devices().empty());
}

TEST_F(DevicePrompt, RegainingTheFocusCancelsTheClose) {
    hostKnocks();
    lookElsewhere();
    // Three quarters of the delay has passed, so an uncancelled close would come 0.5 seconds
    // later, well within the 5 seconds advanced below.
    dispatch().advanceSeconds(1.5);
    prompt.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&prompt, kWaitMs));
    EXPECT_EQ(takeLog(), (Lines{"Will close window in two seconds", "Canceled closing of window by timeout"}));

    dispatch().advanceSeconds(5);
    EXPECT_TRUE(prompt.isVisible());
    QTest::mouseClick(&part<QPushButton>("ignore"), Qt::LeftButton);
    // No wait is needed, because QTest delivers the click before it returns.
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(takeLog(), Lines{"Ignored incomming connection from 'Pixel 7'"});
}

TEST_F(DevicePrompt, EscapeIgnoresAndReturnAcceptsTheHost) {
    hostKnocks();
    EXPECT_TRUE(prompt.windowFlags().testFlag(Qt::Dialog));
    QTest::keyClick(&prompt, Qt::Key_Escape);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(takeLog(), Lines{"Ignored incomming connection from 'Pixel 7'"});
    EXPECT_TRUE(devicesController.devices().empty());

    // Ignoring adds nothing to the list, so the same host is a stranger again and the prompt comes
    // back.
    hostKnocks();
    QTest::keyClick(&prompt, Qt::Key_Return);
    EXPECT_FALSE(prompt.isVisible());
    ASSERT_EQ(devicesController.devices().size(), 1u);
    EXPECT_EQ(devicesController.devices()[0]->title(), "Pixel 7");
}

TEST_F(DevicePrompt, ClosingTheWindowCountsAsIgnore) {
    hostKnocks();
    // Qualified to run Qt's own close, which sends the window a close event as a title bar button
    // would, whatever close the prompt class itself declares.
    prompt.QWidget::close();
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(takeLog(), Lines{"Ignored incomming connection from 'Pixel 7'"});
    EXPECT_TRUE(devicesController.devices().empty());
}

}  // namespace
}  // namespace morvala
