#pragma once

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "Agent/AgentAppDelegate.h"
#include "Agent/AgentDevices.h"
#include "Agent/DeviceAlertController.h"
#include "Agent/DeviceAlertWindow.h"
#include "Platform/Sim/SimAlerts.h"
#include "Platform/Sim/SimBundle.h"
#include "tests/Agent/ConnectionRig.h"
#include "tests/Support/AgentResources.h"

namespace morvala::test {

// The device list as the status menu keeps it, in memory.
class FakeDevices final : public AgentDevices {
public:
    std::shared_ptr<Device> findDeviceByAddress(const std::string& address) override {
        auto lower = [](std::string s) {
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return s;
        };
        for (const auto& d : list) {
            if (lower(d->address()) == lower(address)) return d;
        }
        return nullptr;
    }
    void addDevice(std::shared_ptr<Device> device) override { list.push_back(std::move(device)); }
    void updateHotkeys() override { ++hotkeyRebuilds; }

    std::vector<std::shared_ptr<Device>> list;
    int hotkeyRebuilds = 0;
};

// The prompt's window: closing it tells the controller, as the real window's delegate does.
class FakeAlertWindow final : public DeviceAlertWindow {
public:
    explicit FakeAlertWindow(DeviceAlertController& controller) : controller_(controller) {}
    void prepare() override { ++prepared; }
    void clearRecorder() override { ++recorderClears; }
    void show() override {
        visible = true;
        ++shows;
    }
    void close() override {
        controller_.windowWillClose();
        visible = false;
        ++closes;
    }

    bool visible = false;
    int prepared = 0, recorderClears = 0, shows = 0, closes = 0;

private:
    DeviceAlertController& controller_;
};

// The connection rig with the application delegate's Bluetooth side and the prompt, over the
// agent's real resources.
struct AgentRig : ConnectionRig {
    AgentRig() {
        addAgentResources(bundle);
        alert.setWindow(&alertWindow);
        alert.windowDidLoad();
    }

    sim::SimBundle bundle;
    sim::SimAlerts alerts;
    DeviceAlertController alert{machine.dispatch, bundle};
    FakeAlertWindow alertWindow{alert};
    FakeDevices devices;
    AgentAppDelegate delegate{{machine.dispatch, bluetooth, bundle, alerts, application, controller, alert, devices}};
};

}  // namespace morvala::test
