#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Agent/InputController.h"
#include "Common/Device.h"
#include "Platform/Sim/SimAlerts.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimBluetooth.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimInputSources.h"
#include "Platform/Sim/SimMetricore.h"
#include "Platform/Sim/SimPasteboard.h"
#include "Platform/Sim/SimSound.h"
#include "Platform/Sim/SimUserNotifications.h"
#include "tests/Support/FakeInputWindow.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/SimProgram.h"

namespace morvala::test {

constexpr const char* kPhoneAddress = "00-1b-dc-0a-0b-0c";

// The agent's connection controller on the simulated platform, with one remote host, a key
// input window and a store. The log is captured from the end of set-up.
struct ConnectionRig {
    ConnectionRig() {
        controller.setWindow(&window);
        controller.awakeFromNib();
        log.clear();
    }

    sim::SimDispatch& dispatch() { return machine.dispatch; }
    Config& config() { return program.config; }
    static std::shared_ptr<Device> makeDevice(const std::string& address, const std::string& title, const std::string& type) {
        auto device = Device::device();
        device->setAddress(address);
        device->setTitle(title);
        device->setType(type);
        return device;
    }
    // Outgoing connection to the phone, run until both channels are open.
    void connectPhone() {
        controller.setDevice(phone);
        controller.connect();
        dispatch().advance(seconds(1.0));
        dispatch().runPending();
    }
    // Log lines since the last call.
    std::vector<std::string> takeLog() {
        auto lines = log.lines();
        log.clear();
        return lines;
    }

    LogCapture log;  // first, so that the store's set-up lines are captured too
    SimMachine machine;
    SimProgram program{machine};
    sim::SimBluetooth bluetooth{machine.dispatch};
    sim::SimApplication application;
    sim::SimSound sound{machine.dispatch};
    sim::SimMetricore metricore;
    sim::SimBundle bundle;
    sim::SimHotKeys hotKeys;
    sim::SimInputSources inputSources{machine.dispatch};
    sim::SimPasteboard pasteboard;
    sim::SimUserNotifications userNotifications;
    sim::SimAlerts alerts;
    InputController controller{{machine.dispatch, program.config, hotKeys, pasteboard, inputSources, bundle, bluetooth, application,
                                sound, metricore, userNotifications, alerts}};
    FakeInputWindow window{&controller};
    std::shared_ptr<sim::SimRemoteHost> host = bluetooth.addHost(kPhoneAddress, "Pixel 7");
    std::shared_ptr<Device> phone = makeDevice(kPhoneAddress, "My Phone", "phone");
};

}  // namespace morvala::test
