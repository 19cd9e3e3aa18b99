#pragma once

#include <memory>
#include <string>

#include "Common/Config.h"
#include "Platform/Sim/SimDispatch.h"
#include "Platform/Sim/SimFiles.h"
#include "Platform/Sim/SimNotifications.h"
#include "Platform/Sim/SimSignature.h"

namespace morvala::test {

constexpr const char* kGroup = "Q5ZK2RW8XM.com.vostra.mvk.site";
constexpr const char* kGroupContainer = "/home/user/.config/Q5ZK2RW8XM.com.vostra.mvk.site";
constexpr const char* kConfigPath =
    "/home/user/.config/Q5ZK2RW8XM.com.vostra.mvk.site/Library/Application Support/Morvala/Config.plist";

// What simulated programs share: virtual time, one folder and one notification center.
struct SimMachine {
    SimMachine() { files.setContainer(kGroup, kGroupContainer); }
    sim::SimDispatch dispatch;
    sim::SimFiles files;
    sim::SimNotifications notifications{dispatch};
};

// One simulated program signed for the group, with a store of its own.
struct SimProgram {
    explicit SimProgram(SimMachine& machine, Value entitlements = sim::SimSignature::grantingGroup(kGroup))
        : signature(std::move(entitlements)), config(Config::Ports{machine.files, signature, machine.notifications}) {}
    sim::SimSignature signature;
    Config config;
};

}  // namespace morvala::test
