#pragma once

#include <string>

#include "Platform/BluetoothSetup.h"
#include "Platform/Dispatch.h"

namespace morvala::lnx {

// morvala-bluetooth-setup: status run as the user (it only reads files everyone may read),
// enable and disable through pkexec, which asks for an administrator's password through the
// desktop's polkit agent. Each run waits on a thread of its own.
class PkexecBluetoothSetup final : public BluetoothSetup {
public:
    // `helper`: the helper's absolute path; empty when there is none, and every run then
    // answers kCannotRun.
    PkexecBluetoothSetup(Dispatch& dispatch, std::string helper) : dispatch_(dispatch), helper_(std::move(helper)) {}

    void run(Verb verb, std::function<void(Result)> done) override;

    // The helper beside the applications folder that holds the bundle: under the install
    // prefix's libexec folder, or the build tree's; empty when neither has one.
    static std::string helperBeside(const std::string& bundlePath);

private:
    Dispatch& dispatch_;
    const std::string helper_;
};

}  // namespace morvala::lnx
