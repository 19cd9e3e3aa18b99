/*
 * Builds the full set of ports an InputController needs when a test cares about a few of them. The
 * test puts pointers to its own ports in GivenPorts, and parts() takes those and fills the gaps
 * with simulated ports held by InputControllerPorts. Nothing is owned through the pointers, so
 * both the given ports and the InputControllerPorts object have to live as long as the controller
 * uses them.
 */
#pragma once

#include "Agent/InputController.h"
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
#include "tests/Support/SimProgram.h"

namespace morvala::test {

// The ports a test gives an InputController itself; the others are spare ones.
struct GivenPorts {
    Config* config = nullptr;
    HotKeys* hotKeys = nullptr;
    Pasteboard* pasteboard = nullptr;
    InputSources* inputSources = nullptr;
    const Bundle* bundle = nullptr;
    bt::Bluetooth* bluetooth = nullptr;
    Application* application = nullptr;
    Sound* sound = nullptr;
    Metricore* metricore = nullptr;
    UserNotifications* userNotifications = nullptr;
    Alerts* alerts = nullptr;
};

// Simulated ports for the parts of an InputController that a test does not look at; a test
// names the ones it gives itself.
struct InputControllerPorts {
    // A null pointer selects the spare, so giving just a sound yields that sound and ten spares.
    // The spares that take a dispatch were built on machine.dispatch, not on the argument; pass
    // machine.dispatch to have them share the controller's virtual time.
    InputController::Parts parts(Dispatch& dispatch, GivenPorts given = {}) {
        return {dispatch,
                given.config ? *given.config : program.config,
                given.hotKeys ? *given.hotKeys : hotKeys,
                given.pasteboard ? *given.pasteboard : pasteboard,
                given.inputSources ? *given.inputSources : inputSources,
                given.bundle ? *given.bundle : bundle,
                given.bluetooth ? *given.bluetooth : bluetooth,
                given.application ? *given.application : application,
                given.sound ? *given.sound : sound,
                given.metricore ? *given.metricore : metricore,
                given.userNotifications ? *given.userNotifications : userNotifications,
                given.alerts ? *given.alerts : alerts};
    }

    // Declared first because program, inputSources, bluetooth and sound are built from it; it is
    // also destroyed last.
    SimMachine machine;
    SimProgram program{machine};
    sim::SimHotKeys hotKeys;
    sim::SimPasteboard pasteboard;
    sim::SimInputSources inputSources{machine.dispatch};
    sim::SimBundle bundle;
    sim::SimBluetooth bluetooth{machine.dispatch};
    sim::SimApplication application;
    sim::SimSound sound{machine.dispatch};
    sim::SimMetricore metricore;
    sim::SimUserNotifications userNotifications;
    sim::SimAlerts alerts;
};

}  // namespace morvala::test
