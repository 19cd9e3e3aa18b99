#pragma once

#include "Platform/Files.h"

namespace morvala::lnx {

// Files on the local disk. The group container of an application group is a folder of that
// name in the user's XDG configuration folder ($XDG_CONFIG_HOME, else ~/.config), so every
// program of the user signed for the group finds the same one.
class XdgFiles final : public Files {
public:
    std::string homeDirectory() override;
    bool offersGroupContainerLookup() override { return true; }
    std::string containerPathForGroup(const std::string& groupIdentifier) override;
    bool fileExists(const std::string& path) override;
    bool createDirectory(const std::string& path) override;
    FileRead readFile(const std::string& path) override;
    // Written into a temporary file beside the target (named after it and this process), with
    // the target's permissions (readable by the user only when it is new), synced, renamed over
    // it, and the folder synced.
    bool writeAtomically(const std::string& path, const std::string& bytes) override;
    // The same temporary file, linked to the path only if nothing is there.
    bool createExclusively(const std::string& path, const std::string& bytes) override;
    // Temporary files of the path's target whose process no longer runs.
    void removeStaleTemporaryFiles(const std::string& path) override;
};

}  // namespace morvala::lnx
