/*
 * Assembles the agent's application delegate over simulated ports, with a device prompt whose
 * window is faked. The delegate shares the connection controller, store, hot keys, input sources
 * and statistics of the base rig, so a test can act on one side and look at the other.
 * Construction loads the resources and wires the prompt, but leaves starting the delegate to the
 * test.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Agent/AgentAppDelegate.h"
#include "Agent/DeviceAlertController.h"
#include "Agent/DeviceAlertWindow.h"
#include "Common/DevicesController.h"
#include "Common/Interop.h"
#include "Platform/Sim/SimAlerts.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimInputSources.h"
#include "Platform/Sim/SimMessagePorts.h"
#include "Platform/Sim/SimStatusBar.h"
#include "Platform/Sim/SimWorkspace.h"
#include "tests/Agent/ConnectionRig.h"
#include "tests/Support/AgentResources.h"

namespace morvala::test {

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
    // The controller is told first, so during its callback the window still counts as visible and
    // the close is not counted yet.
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

constexpr const char* kUserGuide = "https://example.org/morvala/guide";

// The connection rig with the application delegate's Bluetooth side and the prompt, over the
// agent's real resources.
struct AgentRig : ConnectionRig {
    AgentRig() {
        addAgentResources(bundle);
        alert.setWindow(&alertWindow);
        alert.windowDidLoad();
    }

    // Hides the base rig's alerts of the same name: the delegate shows its alerts here, while the
    // connection controller keeps using the base's.
    sim::SimAlerts alerts;
    DeviceAlertController alert{machine.dispatch, bundle};
    FakeAlertWindow alertWindow{alert};
    DevicesController devicesController{program.config};
    sim::SimWorkspace workspace;
    sim::SimMessagePorts ports{machine.dispatch};
    Interop interop{ports};
    sim::SimStatusBar statusBar;
    sim::SimMenu menu;
    // Comes last because its initializer names the members above, which must exist by then.
    AgentAppDelegate delegate{{machine.dispatch, bluetooth, bundle, alerts, application, controller, alert, program.config, devicesController,
                               hotKeys, workspace, interop, inputSources, metricore, statusBar, menu},
                              {"app-id", "app-key", kUserGuide}};
};

}  // namespace morvala::test
