#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <sys/types.h>

namespace morvala::setup {

// A refusal or failure, in a sentence for the user; nothing more was changed.
class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system files the helper reads and writes, under the root folder it works in ("/" but in
// tests). Paths are given as on the system ("/etc/..."). Files it reads must be regular files
// of the root folder's owner (root for "/"), never links; each write is atomic.
class RootFiles {
public:
    explicit RootFiles(std::string root);

    // The whole file; nothing when it is missing. Throws SetupError for anything but a regular
    // file of the root's owner.
    std::optional<std::string> read(const std::string& path) const;
    // Replaces the file (or makes it) in one step; a replaced file keeps its mode and owner.
    void write(const std::string& path, const std::string& bytes, mode_t newFileMode = 0644) const;
    // False when there was nothing to remove.
    bool remove(const std::string& path) const;
    // True when it made the folder; throws when something other than a folder of the root's
    // owner is in the way.
    bool makeFolder(const std::string& path) const;
    // Removes the folder if it is empty.
    void removeFolderIfEmpty(const std::string& path) const;

private:
    std::string onDisk(const std::string& path) const { return root_ + path; }
    void requireOwnFolder(const std::string& path) const;

    std::string root_;  // without a trailing "/"; empty for "/"
    uid_t owner_;
};

}  // namespace morvala::setup
