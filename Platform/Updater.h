#pragma once

#include <string>

namespace morvala {

// The software-update framework's shared updater of one program.
class Updater {
public:
    virtual ~Updater() = default;
    // The bundle (its path) whose version is checked and updated. Called once, before the other
    // operations (stands for updaterForBundle:).
    virtual void bindToBundle(const std::string& bundlePath) = 0;
    // Whether the updater checks by itself (stands for setAutomaticallyChecksForUpdates:).
    virtual void setAutomaticallyChecksForUpdates(bool automatically) = 0;
    // A user-visible check that returns at once; the updater shows its progress, result and
    // errors itself (stands for checkForUpdates:).
    virtual void checkForUpdates() = 0;
};

}  // namespace morvala
