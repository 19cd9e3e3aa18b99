#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace morvala {

// The bytes of a file, or why it was not read.
struct FileRead {
    std::optional<std::string> bytes;  // nothing when the file was not read
    std::string error;                 // then why, as a plain sentence
};

// The few file operations that the configuration store needs (stands for NSFileManager).
class Files {
public:
    // Files larger than this are not read: the configuration file is a few kilobytes.
    static constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;

    virtual ~Files() = default;

    // The home folder as the program sees it (stands for NSHomeDirectory).
    virtual std::string homeDirectory() = 0;
    // Whether containerURLForSecurityApplicationGroupIdentifier: exists on this platform.
    virtual bool offersGroupContainerLookup() = 0;
    // containerURLForSecurityApplicationGroupIdentifier:, as a path; empty when there is none.
    virtual std::string containerPathForGroup(const std::string& groupIdentifier) = 0;
    // fileExistsAtPath: (files and folders alike).
    virtual bool fileExists(const std::string& path) = 0;
    // createDirectoryAtPath:withIntermediateDirectories:YES with default attributes.
    virtual bool createDirectory(const std::string& path) = 0;
    // The bytes of a regular file of at most kMaxFileSize; anything else is refused without
    // waiting (a named pipe, a device) or reading (a larger file).
    virtual FileRead readFile(const std::string& path) = 0;
    // writeToFile:atomically:YES: readers see the old file or the whole new one, never a part.
    // A symbolic link stays one: the file it names is replaced.
    virtual bool writeAtomically(const std::string& path, const std::string& bytes) = 0;
    // createFileAtPath: only when nothing is at the path yet, whole or not at all; false when
    // something is there (written by another program meanwhile, say) or the write failed.
    virtual bool createExclusively(const std::string& path, const std::string& bytes) = 0;
    // Removes what atomic writes of the path left behind in processes that have ended since.
    virtual void removeStaleTemporaryFiles(const std::string& path) = 0;
};

}  // namespace morvala
