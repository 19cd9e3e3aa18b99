// The agent's Bluetooth side on BlueZ, for the test VM: the real application delegate, connection
// controller and typing engine over the BlueZ adapter and real queues; the desktop parts are the
// simulated ones. It publishes the records, listens, connects or takes a known host's channels,
// types one text on a German layout (or presses media keys), disconnects and ends.
//   vm_keyboard layout FILE                                write the "de" key-layout data
//   vm_keyboard outgoing|incoming|media|serve ADAPTER HOST RESOURCES LAYOUT TEXT [CAPABILITY...]
// media connects as outgoing does, presses and releases volume up, volume down, mute,
// play/pause, back and home as live keys, then presses next track and disconnects with it held.
// The capabilities named at the end (numbers, as in linux/capability.h) are dropped first.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Agent/AgentAppDelegate.h"
#include "Agent/DeviceAlertController.h"
#include "Agent/InputController.h"
#include "Common/Config.h"
#include "Common/Device.h"
#include "Common/DevicesController.h"
#include "Common/Interop.h"
#include "Foundation/ConsumerUsages.h"
#include "Foundation/Log.h"
#include "Platform/Linux/BlueZ/BlueZBluetooth.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Linux/X11/XkbKeyLayout.h"
#include "Platform/Sim/SimAlerts.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimFiles.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimInputSources.h"
#include "Platform/Sim/SimMessagePorts.h"
#include "Platform/Sim/SimMetricore.h"
#include "Platform/Sim/SimNotifications.h"
#include "Platform/Sim/SimPasteboard.h"
#include "Platform/Sim/SimSignature.h"
#include "Platform/Sim/SimSound.h"
#include "Platform/Sim/SimStatusBar.h"
#include "Platform/Sim/SimUserNotifications.h"
#include "Platform/Sim/SimWorkspace.h"
#include "tests/Support/FakeInputWindow.h"

namespace morvala {
namespace {

constexpr const char* kGroup = "Q5ZK2RW8XM.com.vostra.mvk.site";
constexpr std::uint64_t kPoll = milliseconds(100);
constexpr std::uint64_t kGiveUp = seconds(90.0);

std::string fileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vm_keyboard: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// As an agent without that capability runs: gone from the bounding, permitted and effective sets.
void dropCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[2] = {};
    const auto bit = 1u << (capability % 32);
    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 || syscall(SYS_capget, &header, sets) != 0) std::exit(3);
    sets[capability / 32].effective &= ~bit;
    sets[capability / 32].permitted &= ~bit;
    sets[capability / 32].inheritable &= ~bit;
    if (syscall(SYS_capset, &header, sets) != 0) std::exit(3);
}

int writeLayout(const std::string& path) {
    lnx::XkbContext context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    lnx::XkbKeymap keymap = lnx::compileKeymap(context.get(), "de");
    if (!keymap) return 1;
    const Data data = lnx::keyLayoutDataFromKeymap(keymap.get(), 0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return 0;
}

// Types the text once the connection is up, then takes it down; ends the run loop when idle again.
class Script {
public:
    // Live key events instead of the text when there are any.
    Script(lnx::ThreadDispatch& dispatch, InputController& input, std::string text, std::vector<Event> keys)
        : dispatch_(dispatch), input_(input), text_(std::move(text)), keys_(std::move(keys)) {}

    void start() {
        deadline_ = dispatch_.now() + kGiveUp;
        poll();
    }
    int status() const { return status_; }

private:
    void poll() {
        if (dispatch_.now() > deadline_) {
            Log::info("VM keyboard: gave up waiting");
            finish(1);
            return;
        }
        const bool connected = input_.device() && !input_.busy();
        if (input_.device()) sawDevice_ = true;
        if (!typed_ && sawDevice_ && !input_.device()) {
            Log::info("VM keyboard: the connection ended before it was up");
            finish(2);
            return;
        }
        if (!typed_ && connected && hostReady()) {
            typed_ = true;
            if (keys_.empty()) input_.processString(text_);
            for (const Event& key : keys_) input_.processEvent(key);
        } else if (typed_ && !disconnecting_ && !input_.pasting()) {
            disconnecting_ = true;
            dispatch_.after(milliseconds(500), [this] { input_.disconnect(); });
        } else if (disconnecting_ && !input_.device()) {
            finish(0);
            return;
        }
        dispatch_.after(kPoll, [this] { poll(); });
    }
    // Keys reach the host's programs only once it has opened the keyboard's input device, some
    // time after the channels are up: it says so in its log, named by VM_HOST_LOG.
    bool hostReady() const {
        const char* log = std::getenv("VM_HOST_LOG");
        if (!log) return true;
        std::ifstream in(log);
        const std::string lines{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return lines.find("HOST keyboard attached") != std::string::npos;
    }
    void finish(int status) {
        status_ = status;
        dispatch_.stop();
    }

    lnx::ThreadDispatch& dispatch_;
    InputController& input_;
    std::string text_;
    std::vector<Event> keys_;
    std::uint64_t deadline_ = 0;
    bool sawDevice_ = false;
    bool typed_ = false;
    bool disconnecting_ = false;
    int status_ = 1;
};

int run(const std::string& mode, const std::string& adapter, const std::string& hostAddress, const std::string& resources,
        const std::string& layoutPath, const std::string& text) {
    lnx::ThreadDispatch dispatch;
    lnx::BlueZBluetooth bluetooth(dispatch, adapter);

    sim::SimFiles files;
    files.setContainer(kGroup, "/tmp/group");
    sim::SimSignature signature(sim::SimSignature::grantingGroup(kGroup));
    sim::SimNotifications notifications(dispatch);
    Config config(Config::Ports{files, signature, notifications});

    sim::SimBundle bundle;
    for (const char* name : {"HIDService.plist", "PnPInformationService.plist", "DeviceTypes.plist", "UnicharMaps.plist"}) {
        bundle.setResource(name, fileContents(resources + "/" + name));
    }
    const std::string layout = fileContents(layoutPath);
    sim::SimInputSources inputSources(dispatch);
    inputSources.current = std::make_shared<sim::SimInputSource>(Data(layout.begin(), layout.end()), std::vector<std::string>{"de"});

    sim::SimAlerts alerts;
    alerts.whileShown = [](const AlertContent& alert) { 
        std::printf("VM keyboard alert: %s\n", alert.informativeText.c_str());
        std::fflush(stdout);
    };
    sim::SimApplication application;
    sim::SimSound sound(dispatch);
    sim::SimMetricore metricore;
    sim::SimHotKeys hotKeys;
    sim::SimPasteboard pasteboard;
    sim::SimWorkspace workspace;
    sim::SimMessagePorts ports(dispatch);
    Interop interop(ports);
    sim::SimStatusBar statusBar;
    sim::SimMenu menu;

    sim::SimUserNotifications userNotifications;
    InputController input({dispatch, config, hotKeys, pasteboard, inputSources, bundle, bluetooth, application, sound, metricore,
                           userNotifications, alerts});
    test::FakeInputWindow window(&input);
    input.setWindow(&window);
    input.awakeFromNib();
    DeviceAlertController alert(dispatch, bundle);
    DevicesController devicesController(config);
    AgentAppDelegate delegate({dispatch, bluetooth, bundle, alerts, application, input, alert, config, devicesController, hotKeys, workspace,
                               interop, inputSources, metricore, statusBar, menu},
                              {"", "", ""});

    auto host = Device::device();
    // Stored as the prompt stores an accepted host: in the adapter's address form.
    host->setAddress(bluetooth.deviceWithAddressString(hostAddress)->addressString());
    host->setTitle("VM host");
    host->setType("computer");
    std::vector<Event> keys;
    if (mode == "media") {
        auto key = [](std::uint16_t usage, bool down) { return Event{Event::kSystemDefined, 0, 0, false, {}, usage, down}; };
        for (std::uint16_t usage : {consumer::kVolumeIncrement, consumer::kVolumeDecrement, consumer::kMute, consumer::kPlayPause,
                                    consumer::kBack, consumer::kHome}) {
            keys.push_back(key(usage, true));
            keys.push_back(key(usage, false));
        }
        keys.push_back(key(consumer::kScanNextTrack, true));  // still held when the connection ends
    }
    Script script(dispatch, input, text, keys);
    dispatch.mainQueue().async([&] {
        delegate.applicationDidFinishLaunching();
        // A known host: its channels are taken without asking.
        devicesController.addObject(host);
        std::printf("VM keyboard ready\n");
        std::fflush(stdout);
        if (mode == "serve") return;
        if (mode == "outgoing" || mode == "media") delegate.connectOrDisconnect(host);
        script.start();
    });
    dispatch.run();
    std::fflush(nullptr);
    std::_Exit(script.status());
}

}  // namespace
}  // namespace morvala

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "layout") return morvala::writeLayout(argv[2]);
    if (argc < 7) {
        std::fprintf(stderr, "usage: vm_keyboard layout FILE | vm_keyboard outgoing|incoming|media|serve ADAPTER HOST RESOURCES LAYOUT TEXT\n");
        return 2;
    }
    // "\n" in the text stands for a line end.
    std::string text;
    for (const char* c = argv[6]; *c; ++c) {
        if (c[0] == '\\' && c[1] == 'n') {
            text += '\n';
            ++c;
        } else {
            text += *c;
        }
    }
    for (int i = 7; i < argc; ++i) morvala::dropCapability(std::atoi(argv[i]));
    return morvala::run(argv[1], argv[2], argv[3], argv[4], argv[5], text);
}
