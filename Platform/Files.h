#pragma once

#include <optional>
#include <string>

namespace morvala {

// NSFileManager and NSHomeDirectory: the few file operations the configuration store needs.
class Files {
public:
    virtual ~Files() = default;

    // NSHomeDirectory: the home folder as the program sees it.
    virtual std::string homeDirectory() = 0;
    // Whether containerURLForSecurityApplicationGroupIdentifier: exists on this platform.
    virtual bool offersGroupContainerLookup() = 0;
    // containerURLForSecurityApplicationGroupIdentifier:, as a path; empty when there is none.
    virtual std::string containerPathForGroup(const std::string& groupIdentifier) = 0;
    // fileExistsAtPath: (files and folders alike).
    virtual bool fileExists(const std::string& path) = 0;
    // createDirectoryAtPath:withIntermediateDirectories:YES with default attributes.
    virtual bool createDirectory(const std::string& path) = 0;
    // The file's bytes; nothing when it cannot be read.
    virtual std::optional<std::string> readFile(const std::string& path) = 0;
    // writeToFile:atomically:YES: readers see the old file or the whole new one, never a part.
    virtual bool writeAtomically(const std::string& path, const std::string& bytes) = 0;
};

}  // namespace morvala
