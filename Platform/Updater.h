#pragma once

#include <string>

namespace morvala {

// The software-update framework's shared updater of one program.
class Updater {
public:
    virtual ~Updater() = default;
    // updaterForBundle: the bundle (its path) whose version is checked and updated. Called once,
    // before the other operations.
    virtual void bindToBundle(const std::string& bundlePath) = 0;
    // setAutomaticallyChecksForUpdates:
    virtual void setAutomaticallyChecksForUpdates(bool automatically) = 0;
    // checkForUpdates: a user-visible check that returns at once; the updater shows its progress,
    // result and errors itself.
    virtual void checkForUpdates() = 0;
};

}  // namespace morvala
