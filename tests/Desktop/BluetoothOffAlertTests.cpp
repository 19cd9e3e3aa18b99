// The agent's delegate on the desktop adapters and the real message port, with Bluetooth off:
// requests from other processes arrive while its "Bluetooth is off" alert waits for the user.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Agent/AgentAppDelegate.h"
#include "Agent/DeviceAlertController.h"
#include "Agent/InputController.h"
#include "Apps/Agent/UnavailableBluetooth.h"
#include "Common/DevicesController.h"
#include "Common/Interop.h"
#include "Platform/Linux/Sockets/SocketMessagePorts.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimInputSources.h"
#include "Platform/Sim/SimMetricore.h"
#include "Platform/Sim/SimStatusBar.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/Qt/MessageBoxAlerts.h"
#include "Platform/Qt/QtApplication.h"
#include "Platform/Qt/QtMainQueue.h"
#include "tests/Desktop/DisplayApplication.h"
#include "tests/Desktop/TestDisplay.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/InputControllerPorts.h"
#include "tests/Support/SimProgram.h"
#include "tests/Support/Wait.h"

namespace morvala {
namespace {

using test::kWaitMs;
constexpr const char* kPhoneAddress = "00-1B-DC-0A-0B-0C";

const auto* const ownDisplay = ::testing::AddGlobalTestEnvironment(new test::DisplayApplication);

std::vector<QMessageBox*> visibleAlerts() {
    std::vector<QMessageBox*> alerts;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) alerts.push_back(box);
    }
    return alerts;
}

// Steps that wait for a condition and then act, run from a timer: the alerts run nested loops,
// so the test cannot wait for them in a straight line. True when every step ran.
struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
};
bool runSteps(std::vector<Step> steps) {
    std::size_t next = 0;
    bool gaveUp = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        while (next < steps.size() && steps[next].ready()) steps[next++].act();
        if (next == steps.size() || std::chrono::steady_clock::now() < deadline) return;
        // A step that never comes: close what is open, so that the nested loops end.
        gaveUp = true;
        for (QMessageBox* box : visibleAlerts()) box->reject();
    });
    timer.start(20);
    return QTest::qWaitFor([&] { return next == steps.size() || gaveUp; }, 2 * kWaitMs) && !gaveUp;
}

// Reads a line of the other program's output if one is there (waiting 20 ms at most).
std::function<bool()> lineFrom(test::ChildProcess& program, std::optional<std::string>& line) {
    return [&program, &line] { return (line = program.readLine(std::chrono::milliseconds(20))).has_value(); };
}

// Counts the alerts that have been shown.
class AlertCounter final : public QObject {
public:
    AlertCounter() { qApp->installEventFilter(this); }
    ~AlertCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched)) ++shown;
        return false;
    }
    int shown = 0;
};

void pressReturnInTopAlert() { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return); }

class BluetoothOff : public ::testing::Test {
protected:
    BluetoothOff() {
        EXPECT_EQ(interop_setup(interop, [this](const Value& request) { delegate.processRequest(request); }), 0);
    }
    // One known phone, stored before the device list is made from the store.
    static bool storePhone(Config& config) {
        Value phone = Value::dictionary();
        phone.set("address", kPhoneAddress);
        phone.set("title", "My Phone");
        phone.set("type", "phone");
        phone.set("hotkey", Value::dictionary());
        config.setValue(Value(Array{phone}), "Devices");
        return true;
    }
    std::unique_ptr<test::ChildProcess> send(const char* command) {
        return std::make_unique<test::ChildProcess>(INTEROP_PEER, std::vector<std::string>{"request", portName, command, kPhoneAddress});
    }

    const std::string portName = "Q5ZK2RW8XM.com.vostra.mvk.site.test-" + std::to_string(::getpid());
    lnx::ThreadDispatch dispatch;
    ui::QtMainQueue mainQueue{dispatch};
    test::SimMachine machine;
    test::SimProgram program{machine};
    const bool phoneStored = storePhone(program.config);
    UnavailableBluetooth bluetooth;  // no controller: Bluetooth counts as off
    sim::SimBundle bundle;
    ui::MessageBoxAlerts alerts;
    ui::QtApplication application{nullptr};
    test::InputControllerPorts spares;
    InputController input{spares.parts(dispatch, {.config = &program.config, .bundle = &bundle, .bluetooth = &bluetooth})};
    DeviceAlertController alert{dispatch, bundle};
    DevicesController devicesController{program.config};
    sim::SimHotKeys hotKeys;
    sim::SimWorkspace workspace;
    lnx::SocketMessagePorts ports{dispatch};
    Interop interop{ports, portName};
    sim::SimInputSources inputSources{dispatch};
    sim::SimMetricore metricore;
    sim::SimStatusBar statusBar;
    sim::SimMenu menu;
    AgentAppDelegate delegate{{dispatch, bluetooth, bundle, alerts, application, input, alert, program.config, devicesController, hotKeys,
                               workspace, interop, inputSources, metricore, statusBar, menu},
                              {}};
};

// Requests are served one at a time: one that comes while an earlier request's alert is up
// waits for it, and runs when the user closes the alert. Senders that wait longer than the
// receive time-out see -2, although their command is carried out.
TEST_F(BluetoothOff, ARequestThatComesWhileTheAlertIsUpWaitsForItAndThenRuns) {
    auto connect = send("connect");
    std::unique_ptr<test::ChildProcess> disconnect;
    std::optional<std::string> connectResult, disconnectResult;
    QString firstText, secondText;
    AlertCounter shownAlerts;
    std::size_t alertsWhileWaiting = 0;
    const bool done = runSteps({
        {[] { return visibleAlerts().size() == 1; },
         [&] {
             firstText = visibleAlerts()[0]->text();
             disconnect = send("disconnect");
         }},
        {lineFrom(*connect, connectResult),
         [&] {
             alertsWhileWaiting = visibleAlerts().size();
             pressReturnInTopAlert();
         }},
        // The waiting request runs now: with Bluetooth off, "disconnect" shows the alert as well.
        {[&] { return shownAlerts.shown == 2 && visibleAlerts().size() == 1; }, [&] { secondText = visibleAlerts()[0]->text(); }},
        {[&] { return lineFrom(*disconnect, disconnectResult)(); }, pressReturnInTopAlert},
        {[] { return visibleAlerts().empty(); }, [] {}},
    });
    ASSERT_TRUE(done);
    EXPECT_EQ(firstText, "Bluetooth is off");
    EXPECT_EQ(connectResult, std::optional<std::string>("result -2"));
    EXPECT_EQ(alertsWhileWaiting, 1u) << "the second request waits; no second alert meanwhile";
    EXPECT_EQ(secondText, "Bluetooth is off");
    EXPECT_EQ(disconnectResult, std::optional<std::string>("result -2"));
    EXPECT_EQ(input.device(), nullptr) << "with Bluetooth off nothing connects";

    // Answered at once when the alert closes within the time-out.
    auto again = send("connect");
    std::optional<std::string> againResult;
    ASSERT_TRUE(runSteps({{[] { return visibleAlerts().size() == 1; }, pressReturnInTopAlert}, {lineFrom(*again, againResult), [] {}}}));
    EXPECT_EQ(againResult, std::optional<std::string>("result 0"));
}

}  // namespace
}  // namespace morvala
