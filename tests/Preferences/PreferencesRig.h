/*
 * Wires the real delegate, wizard and devices objects to simulated platform services and fake
 * windows, so tests drive the program without a screen. Calls flow from the delegate into the
 * fakes, which record them in public fields for tests to read. Two simulated programs, preferences
 * and agent, share one machine; a write by one reaches the other when the dispatch queue runs. The
 * rig's objects refer to one another, so it has to stay where it was built.
 */
#pragma once

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/DevicesController.h"
#include "Common/Interop.h"
#include "Platform/Sim/SimAlerts.h"
#include "Platform/Sim/SimAppearance.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimLoginItems.h"
#include "Platform/Sim/SimMessagePorts.h"
#include "Platform/Sim/SimProcessType.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Platform/Sim/SimUpdater.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Preferences/Devices.h"
#include "Preferences/PreferencesAppDelegate.h"
#include "Preferences/PreferencesWindow.h"
#include "Preferences/Wizard.h"
#include "tests/Support/AgentResources.h"
#include "tests/Support/SimProgram.h"

namespace morvala::test {

// A file of the preferences program's resource folder in the source tree.
inline std::string preferencesResourceBytes(const std::string& fileName) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string.
    std::ifstream in(std::string(MORVALA_SOURCE_DIR) + "/Resources/Preferences/" + fileName, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct FakePane final : PaneView {
    explicit FakePane(Size s) : size(s) {}
    Size boundsSize() const override { return size; }
    Size size;
};

// A preferences window whose title bar is 22 high and tab strip 60, with panes of three sizes.
class FakePreferencesWindow final : public PreferencesWindow {
public:
    bool isVisible() const override { return visible; }
    void makeVisible() override {
        visible = true;
        ++madeVisible;
    }
    void makeKeyAndOrderFront() override {
        visible = true;
        ++keyAndFront;
    }
    Rect frame() const override { return frame_; }
    // The frame takes effect at once, so tests can read the final position without waiting for an
    // animation.
    void setFrameAnimated(Rect frame) override { frame_ = frame; }
    void setMinSize(Size size) override { minSize = size; }
    void setMaxSize(Size size) override { maxSize = size; }
    double titleBarHeight() const override { return 22; }
    double toolbarHeight() const override { return 60; }
    // at() throws on a tag outside 0 to 2 instead of writing past the array; paneView does the
    // same for tabs.
    void setTabButtonOn(int tag, bool on) override { buttons.at(tag) = on; }
    PaneView& paneView(int tab) override { return panes.at(tab); }
    void showPane(PaneView& pane, PaneView* previous) override {
        // The caller must name the pane it is replacing, and null the first time. A wrong one
        // fails whichever test is running.
        EXPECT_EQ(previous, shown);
        shown = &pane;
    }

    // Finds the tab by comparing addresses with the panes held here; -1 means that no pane has
    // been shown yet.
    int shownTab() const {
        for (int i = 0; i < 3; ++i)
            if (shown == &panes[i]) return i;
        return -1;
    }

    bool visible = false;
    int madeVisible = 0;
    int keyAndFront = 0;
    // x, y, width and height, with y at the bottom: the top edge starts at 300 + 400 = 700.
    Rect frame_{100, 300, 480, 400};
    Size minSize, maxSize;
    std::array<bool, 3> buttons{};
    // The sizes differ in both width and height, so a window fitted to the wrong pane shows up in
    // a comparison.
    std::array<FakePane, 3> panes{FakePane({480, 200}), FakePane({560, 420}), FakePane({520, 300})};
    PaneView* shown = nullptr;
};

class FakeWizardWindow final : public WizardWindow {
public:
    bool isLoaded() const override { return loaded; }
    bool isVisible() const override { return visible; }
    void showWindow() override {
        // Showing the window also loads it, so isLoaded stays true from the first show on.
        loaded = visible = true;
        ++shows;
    }
    bool loaded = false;
    bool visible = false;
    int shows = 0;
};

// The preferences program on the simulated platform, with the shipped Defaults.plist and
// DeviceTypeTitles.plist, an agent bundle holding the shipped DeviceTypes.plist, and the
// agent's store as a second simulated program.
struct PreferencesRig {
    static constexpr const char* kBundlePath = "/Applications/Morvala Preferences.app";

    // The body runs after all members are constructed. A member that read the bundle in its own
    // constructor would find no resources yet, so they have to be read later, at launch or on
    // demand.
    PreferencesRig() {
        bundle.setResource("Defaults.plist", preferencesResourceBytes("Defaults.plist"));
        bundle.setResource("DeviceTypeTitles.plist", preferencesResourceBytes("DeviceTypeTitles.plist"));
        addAgentResources(agentBundle);
        // The agent is installed inside the preferences bundle, at the same path that
        // openAgentBundle accepts.
        workspace.install(PreferencesAppDelegate::kAgentBundleId, std::string(kBundlePath) + "/" + Devices::kAgentBundleInside);
        // Activation is passed on to the delegate, as the system would do. The active flag is set
        // first so that the delegate already sees it during the call.
        application.onActivate = [this] {
            application.active = true;
            delegate.applicationDidBecomeActive();
        };
    }

    Value storeValue(const std::string& key) const { return prefs.config.valueForKey(key); }
    // Writes through the agent's own store and then runs the queue, so the preferences program has
    // heard of the change when this returns. No simulated time passes, so delayed work stays
    // pending.
    void agentWrites(const std::string& key, Value value) {
        agent.config.setValue(std::move(value), key);
        machine.dispatch.runPending();
    }
    std::unique_ptr<Bundle> openAgentBundle(const std::string& path) {
        // Any other path, or an agent marked as not installed, gives null.
        if (path != std::string(kBundlePath) + "/" + Devices::kAgentBundleInside || !agentBundleInstalled) return nullptr;
        // The caller owns a separate copy, so closing it leaves agentBundle in place for the next
        // opening.
        auto copy = std::make_unique<sim::SimBundle>(agentBundle);
        return copy;
    }

    // Members are built in this order and destroyed in reverse. The machine comes first because
    // both programs need it, and the delegate last because it is given most of the others.
    SimMachine machine;
    SimProgram prefs{machine};
    SimProgram agent{machine};
    sim::SimBundle bundle;
    sim::SimBundle agentBundle;
    bool agentBundleInstalled = true;
    sim::SimWorkspace workspace;
    sim::SimApplication application;
    sim::SimLoginItems loginItems;
    sim::SimProcessType processType;
    sim::SimAppearance appearance;
    sim::SimUpdater updater;
    sim::SimAlerts alerts;
    sim::SimSystemSettings systemSettings;
    sim::SimMessagePorts ports{machine.dispatch};
    Interop interop{ports};
    DevicesController devicesController{prefs.config};
    DeviceTypeTitles titles{bundle};
    // The function looks up the agent bundle on each call, so a test can change
    // agentBundleInstalled after the rig is built.
    Devices devices{Devices::Parts{prefs.config, devicesController, interop, titles, kBundlePath,
                                   [this](const std::string& path) { return openAgentBundle(path); }}};
    Wizard wizard{Wizard::Parts{machine.dispatch, bundle, prefs.config, systemSettings, alerts}};
    FakePreferencesWindow window;
    FakeWizardWindow wizardWindow;
    PreferencesAppDelegate delegate{PreferencesAppDelegate::Parts{
        machine.dispatch, bundle, kBundlePath, prefs.config, workspace, application, loginItems, processType,
        appearance, updater, alerts, window, devices, wizard, wizardWindow}};
};

}  // namespace morvala::test
