// The agent's Bluetooth logic on real queues and the virtual transport, with morvala-host as the
// remote host in a process of its own: what the agent sends is what the host prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <type_traits>
#include <thread>

#include "Agent/AgentAppDelegate.h"
#include "Agent/DeviceAlertController.h"
#include "Agent/InputController.h"
#include "Common/DevicesController.h"
#include "Common/Interop.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Linux/Virtual/VirtualBluetooth.h"
#include "Platform/Linux/X11/XkbInputSources.h"
#include "Platform/Sim/SimAlerts.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimInputSources.h"
#include "Platform/Sim/SimMessagePorts.h"
#include "Platform/Sim/SimMetricore.h"
#include "Platform/Sim/SimSound.h"
#include "Platform/Sim/SimStatusBar.h"
#include "Platform/Sim/SimWorkspace.h"
#include "tests/Agent/AgentRig.h"
#include "tests/Support/AgentResources.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/FakeInputWindow.h"
#include "tests/Support/InputControllerPorts.h"
#include "tests/Support/KeyboardLink.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/SimProgram.h"
#include "tests/Support/Wait.h"

namespace morvala {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Addresses of this run alone, so that runs in parallel share no endpoint.
std::string uniqueAddress(int device) {
    // Multiplying by an odd number modulo 2^32 maps different process ids to different values, and
    // unsigned arithmetic wraps without harm. Process id 1 gives 9e3779b1, so device 2 gets the
    // address 02-9e-37-79-b1-02.
    static const unsigned run = static_cast<unsigned>(getpid()) * 2654435761u;
    // Six pairs of digits and five dashes make 17 characters, plus the terminating zero. The
    // device number has to stay below 256 to fit its pair.
    char text[18];
    std::snprintf(text, sizeof text, "02-%02x-%02x-%02x-%02x-%02x", run >> 24 & 0xFF, run >> 16 & 0xFF, run >> 8 & 0xFF, run & 0xFF, device);
    return text;
}

// The report with nothing held: in the tests below a modifier shows up in the third byte and a key
// in the fifth, and here both are zero.
constexpr const char* kReleased = "A1 01 00 00 00 00 00 00 00 00";

// The agent: its connection controller, application delegate and prompt on a real main queue
// and the virtual air; the platform's other parts simulated.
class VirtualLink : public ::testing::Test {
protected:
    VirtualLink() {
        // The resources go into the bundle before the controller and the alert are woken, since
        // both were built with that bundle.
        test::addAgentResources(bundle);
        controller.setWindow(&window);
        controller.awakeFromNib();
        alert.setWindow(&alertWindow);
        alert.windowDidLoad();
        // onMain waits for the call to finish, so Bluetooth is set up before a test body starts.
        onMain([this] { delegate.setupBluetooth(); });
    }
    ~VirtualLink() override {
        // The host ends while the main queue still runs, so that the agent's side can still handle
        // the loss.
        host.reset();
        // An empty task that waits its turn: once it returns, the work queued before it has run.
        onMain([] {});
        dispatch.stop();
        // The thread uses the dispatcher and other members, so it must be over before they are
        // destroyed; destroying a thread that is still joinable would also end the program.
        mainThread.join();
    }

    // Runs f on the main queue and blocks until its result is there, which is why the task may
    // capture locals by reference. Never call it from the main queue itself: the wait would hold
    // up the very task it waits for.
    template <class F>
    std::invoke_result_t<F> onMain(F f) {
        std::promise<decltype(f())> result;
        dispatch.mainQueue().async([&] {
            // set_value of a void promise takes no argument, so the two kinds of result need
            // separate branches.
            if constexpr (std::is_void_v<decltype(f())>) {
                f();
                result.set_value();
            } else {
                result.set_value(f());
            }
        });
        return result.get_future().get();
    }
    // Polls the condition on the main queue.
    template <class F>
    bool eventually(F condition) {
        // Each check is a task of its own, which leaves the main queue free for Bluetooth events
        // in between.
        return test::eventually([&] { return onMain(condition); });
    }
    bool connected() {
        return eventually([this] { return controller.device() != nullptr && !controller.busy(); });
    }
    bool idle() {
        // Stricter than the reverse of connected(): the service must be gone too, so a test can
        // start the next host from a clean state.
        return eventually([this] { return controller.device() == nullptr && !controller.busy() && !controller.service(); });
    }
    void knowHost(const std::string& title = "Office PC", const std::string& type = "computer") {
        // The device carries the address the host is started with, and this is what makes the host
        // a known one. Leave the call out to test an unknown host.
        onMain([&] { devicesController.addObject(test::ConnectionRig::makeDevice(hostAddress, title, type)); });
    }
    void startHost(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--address", hostAddress, "--timeout", "10"});
        host = std::make_unique<test::ChildProcess>(MORVALA_HOST, arguments);
    }
    void startConnectingHost(std::vector<std::string> arguments) {
        // The host gets the agent's address and connects by itself; connectToWaitingHost passes
        // --wait instead and lets the agent do it.
        arguments.insert(arguments.begin(), {"--keyboard", agentAddress});
        startHost(std::move(arguments));
    }
    // The agent connects to the host, which waits for it.
    void connectToWaitingHost(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--wait");
        startHost(std::move(arguments));
        // Needs knowHost() first: at() throws when the list is empty.
        auto device = devicesController.devices().at(0);
        // The host listens once it runs; the agent tries until then, as a user would.
        ASSERT_TRUE(eventually([&] {
            // With a device set, a poll only asks whether the controller has settled; a new
            // attempt starts only when no device is set.
            if (controller.device()) return !controller.busy();
            controller.setDevice(device);
            controller.connect();
            return false;
        }));
    }
    // Key events as the input window hands them over: on the event-processor queue.
    void press(const std::vector<Event>& events) {
        std::promise<void> done;
        // The event is captured by value, because the task can run after the loop has moved on.
        for (const Event& e : events) eventQueue->async([this, e] { controller.processEvent(e); });
        // The queue is serial, so this task runs after the events queued above, and the promise
        // tells that they have been processed.
        eventQueue->async([&] { done.set_value(); });
        done.get_future().get();
    }
    void useLayout(const std::string& name) {
        auto source = lnx::XkbInputSource::fromNames(name);
        ASSERT_NE(source, nullptr) << name;
        onMain([&] { inputSources.current = source; });
    }
    // Types the text as the paste hot key does, and waits until it is out.
    void typeText(const std::string& text) {
        onMain([&] { controller.processString(text); });
        // The start is awaited before the end, since the second check alone could pass before the
        // typing has begun. The text must be long enough for a poll to catch it under way.
        ASSERT_TRUE(eventually([this] { return controller.pasting(); }));
        ASSERT_TRUE(eventually([this] { return !controller.pasting(); }));
    }
    // The host's output lines until it ends.
    Lines rest() {
        // Holds only the lines not read before, so a test reads the handshake first and compares
        // the remainder here.
        Lines out;
        while (auto line = host->readLine(10s)) out.push_back(*line);
        return out;
    }
    int hostStatus() {
        int status = -1;
        const pid_t pid = host->pid();
        // Waits up to 1000 times 10 ms, ten seconds in all. A host that still runs leaves status
        // at -1, which WIFEXITED does not take for an exit, so the result is -1. The call reaps
        // the host, so ask once for each host.
        for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    test::LogCapture log;
    lnx::ThreadDispatch dispatch;
    // Starts running as soon as it is built, so dispatch has to be declared above it, and the
    // members below are built while the main queue is already at work.
    std::thread mainThread{[this] { dispatch.run(); }};
    std::shared_ptr<DispatchQueue> eventQueue = dispatch.createSerialQueue("event-processor");
    const std::string agentAddress = uniqueAddress(1);
    const std::string hostAddress = uniqueAddress(2);
    lnx::VirtualBluetooth bluetooth{dispatch, {agentAddress, "Agent PC", 0}};
    test::SimMachine machine;
    test::SimProgram program{machine};
    sim::SimBundle bundle;
    sim::SimAlerts alerts;
    sim::SimApplication application;
    // The simulated sound takes the machine's dispatcher, not the real one that the controller and
    // the Bluetooth transport run on.
    sim::SimSound sound{machine.dispatch};
    sim::SimMetricore metricore;
    sim::SimInputSources inputSources{machine.dispatch};
    sim::SimHotKeys hotKeys;
    test::InputControllerPorts spares;
    InputController controller{spares.parts(dispatch, {.config = &program.config,
                                                       .hotKeys = &hotKeys,
                                                       .inputSources = &inputSources,
                                                       .bundle = &bundle,
                                                       .bluetooth = &bluetooth,
                                                       .application = &application,
                                                       .sound = &sound,
                                                       .metricore = &metricore})};
    test::FakeInputWindow window{&controller};
    DeviceAlertController alert{dispatch, bundle};
    test::FakeAlertWindow alertWindow{alert};
    DevicesController devicesController{program.config};
    sim::SimWorkspace workspace;
    sim::SimMessagePorts ports{machine.dispatch};
    Interop interop{ports};
    sim::SimStatusBar statusBar;
    sim::SimMenu menu;
    AgentAppDelegate delegate{{dispatch, bluetooth, bundle, alerts, application, controller, alert, program.config, devicesController,
                               hotKeys, workspace, interop, inputSources, metricore, statusBar, menu},
                              {"app-id", "app-key", test::kUserGuide}};
    std::unique_ptr<test::ChildProcess> host;
};

TEST_F(VirtualLink, AnOutgoingConnectionAnswersTheHandshakeAndKeysArriveAsTheirReports) {
    knowHost();
    // The host sends four messages, 71, an empty one, 60 and 41 01, and the four control lines
    // below answer them in that order.
    connectToWaitingHost({"--raw", "--send", "71", "--send", "", "--send", "60", "--send", "41 01"});
    // The host's requests and the agent's answers, before any key; an empty message is one too.
    EXPECT_EQ(host->readLine(), "control 00");
    EXPECT_EQ(host->readLine(), "control 00");
    EXPECT_EQ(host->readLine(), "control A0 01");
    // The answer to 41 01 is the current input report, and no key has been pressed yet.
    EXPECT_EQ(host->readLine(), std::string("control ") + kReleased);

    // Six events give six reports. Shift sets the third byte to 02, key code 0x00 adds 04 in the
    // fifth, and each release takes its part out again; key code 0x33 then arrives as 2A with no
    // modifier.
    press({test::flagsChanged(test::kShiftFlags), test::keyDown(0x00), test::keyUp(0x00), test::flagsChanged(0),
           test::keyDown(0x33), test::keyUp(0x33)});
    EXPECT_EQ(host->readLine(), "A1 01 02 00 00 00 00 00 00 00");
    EXPECT_EQ(host->readLine(), "A1 01 02 00 04 00 00 00 00 00");
    EXPECT_EQ(host->readLine(), "A1 01 02 00 00 00 00 00 00 00");
    EXPECT_EQ(host->readLine(), kReleased);
    EXPECT_EQ(host->readLine(), "A1 01 00 00 2A 00 00 00 00 00");
    EXPECT_EQ(host->readLine(), kReleased);

    // Losing the key window closes the connection, which in turn lets the host end and rest()
    // return.
    onMain([this] { controller.windowDidResignKey(); });
    EXPECT_TRUE(idle());
    EXPECT_EQ(rest(), Lines{});
    EXPECT_EQ(hostStatus(), 0);
    EXPECT_TRUE(log.contains("Closing Device connection."));
}

TEST_F(VirtualLink, AKnownHostThatConnectsIsAdoptedAndAnUnplugEndsTheConnection) {
    knowHost();
    // 71 is answered with control 00; 15 is the unplug, which gets no answer, as the empty rest()
    // below confirms.
    startConnectingHost({"--raw", "--send", "71", "--send", "15"});
    EXPECT_EQ(host->readLine(), "control 00");
    EXPECT_TRUE(idle()) << "the unplug takes the connection down";
    // The log uses the name the host gives itself, not the title Office PC from the device list.
    EXPECT_TRUE(log.contains("'Morvala Host' unplugged the virtual cable, disconnecting."));
    EXPECT_EQ(rest(), Lines{});
    EXPECT_EQ(hostStatus(), 0);
    EXPECT_EQ(devicesController.devices().size(), 1u) << "the device stays in the list";
}

TEST_F(VirtualLink, AnUnknownHostIsOfferedAndOnceAcceptedTypedTo) {
    startConnectingHost({"--raw", "--name", "Pixel 7"});
    // knowHost() was not called, so the agent asks first, and the controller has no device until
    // the prompt is accepted.
    ASSERT_TRUE(eventually([this] { return alertWindow.visible; }));
    EXPECT_EQ(controller.device(), nullptr);
    onMain([this] { alert.doAccept(); });
    // The host waits for the answer to its first request before it opens the interrupt channel.
    EXPECT_EQ(host->readLine(), "control 00");
    ASSERT_TRUE(connected());
    // Fetched on the main queue, where the accepted device is added.
    const auto added = onMain([this] { return devicesController.devices(); });
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->title(), "Pixel 7");
    EXPECT_EQ(added[0]->address(), hostAddress);
    EXPECT_EQ(added[0]->type(), "phone");

    press({test::keyDown(0x0B), test::keyUp(0x0B)});
    EXPECT_EQ(host->readLine(), "A1 01 00 00 05 00 00 00 00 00");
    EXPECT_EQ(host->readLine(), kReleased);
    onMain([this] { controller.windowDidResignKey(); });
    EXPECT_TRUE(idle());
    EXPECT_EQ(hostStatus(), 0);
}

TEST_F(VirtualLink, APastedTextArrivesAsTheSameTextInTheHostsLayout) {
    const struct {
        const char* layout;
        const char* text;
    } kCases[] = {
        {"us", "Hello, World! 1+2=3 @#$%^&*() ~`|\\ \"quoted\" <tag> {x} [y] _;:?"},
        {"de", "Grüße aus Köln: 3 € für 2 Äpfel & Öl; ß ist @ ~ | \\ {x} [y] <tag>"},
        // Dead keys on both sides, through the one compose table of the user's locale.
        {"de", "Café crème à côté: 2^3 `x´"},
        {"fr", "Noël, être, naïve"},
        {"es", "Señor, ¿qué tal? áéíóú ü"},
    };
    knowHost();
    // The device is added once and reused: each round ends with the controller idle, so the next
    // host can take the same address.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.layout);
        useLayout(c.layout);
        // Both sides get the same layout: useLayout sets it for the agent, which turns text into
        // keys, and the argument sets it for the host, which turns keys back into text.
        connectToWaitingHost({"--layout", c.layout});
        typeText(c.text);
        onMain([this] { controller.windowDidResignKey(); });
        EXPECT_TRUE(idle());
        // Without --raw the host prints the text it has put together, here as a single line,
        // instead of the reports.
        EXPECT_EQ(rest(), Lines{c.text});
        EXPECT_EQ(hostStatus(), 0);
    }
}

TEST_F(VirtualLink, AChannelOrLinkDroppedMidTextEndsTheConnectionWithNoKeyHeld) {
    useLayout("us");
    knowHost();
    for (const char* drop : {"interrupt", "control", "link"}) {
        SCOPED_TRACE(drop);
        // The host drops the named part after nine reports. The text has 25 characters and each
        // needs at least a press, so the drop falls in the middle of it.
        connectToWaitingHost({"--raw", "--drop", drop, "--after", "9"});
        // The main queue stays free while typing: the close is handled at once, whichever
        // channel goes first, and the rest of the text is paced without writes.
        typeText("The quick brown fox jumps");
        EXPECT_TRUE(idle());
        // This answer comes without any --send: it is the reply to the host's own first request.
        EXPECT_EQ(host->readLine(), "control 00");
        // The control line is already read, so what is left is just the nine reports that came
        // before the drop.
        EXPECT_EQ(rest().size(), 9u);
        EXPECT_EQ(hostStatus(), 0);
        // The capital T needs Shift, so a modifier left set by the broken-off typing would show
        // here.
        EXPECT_EQ(onMain([this] { return controller.modifiers(); }), 0);
    }
}

}  // namespace
}  // namespace morvala
