#pragma once

#include <string>
#include <vector>

#include "Agent/AgentMenu.h"
#include "Foundation/HotKeyDictionary.h"
#include "tests/Agent/AgentRig.h"

namespace morvala::test {

constexpr const char* kPreferencesPath = "/Applications/Morvala Preferences.app";

// The whole agent as its interface definition wires it, with a preferences program that shares
// its store and can be started and quit. Nothing has started until launch().
struct AgentShellRig : AgentRig {
    AgentShellRig() {
        buildStatusMenu(menu, delegate);
        workspace.install(AgentAppDelegate::kPreferencesBundleId, kPreferencesPath);
        bundle.setInfoDictionary(infoDictionary());
        program.config.setValue(true, "UseMetricoreAsked");
        dispatch().runPending();
        log.clear();
    }

    static Value infoDictionary() {
        Value info = Value::dictionary();
        info.set("CFBundleShortVersionString", "1.4");
        info.set("CFBundleVersion", "140");
        return info;
    }
    static Value deviceEntry(const std::string& address, const std::string& title, Value hotkey = Value::dictionary()) {
        Value d = Value::dictionary();
        d.set("address", address);
        d.set("title", title);
        d.set("type", "phone");
        d.set("hotkey", std::move(hotkey));
        return d;
    }
    static Value combo(std::uint16_t keyCode) {
        return makeHotKeyDictionary({keyCode, modifier_flags::kCommand | modifier_flags::kOption, ""});
    }

    Config& agentConfig() { return program.config; }
    // The preferences program stores the list; the agent merges it.
    void storeDevices(Array entries) {
        preferences.config.setValue(Value(std::move(entries)), "Devices");
        dispatch().runPending();
    }
    void launch() { delegate.applicationDidFinishLaunching(); }
    std::shared_ptr<sim::SimRunningApplication> startPreferences() {
        return workspace.addRunning(AgentAppDelegate::kPreferencesBundleId, kPreferencesPath);
    }

    SimProgram preferences{machine};
};

}  // namespace morvala::test
