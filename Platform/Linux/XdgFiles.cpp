/*
 * Maps a group identifier to a folder under the config home and does the file work there:
 * existence checks, directory creation, whole-file reads and replacing writes. Failures come back
 * as false or an empty path, and no state is kept between calls. Writing does not create parent
 * folders, so createDirectory has to come first.
 */
#include "Platform/Linux/XdgFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "Platform/Linux/FileContents.h"
#include "Platform/Linux/XdgDirectories.h"

namespace morvala::lnx {

namespace {

// A write may take fewer bytes than asked, so the loop resumes at done; a signal interruption is
// retried.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string XdgFiles::homeDirectory() { return XdgDirectories::home(); }

std::string XdgFiles::containerPathForGroup(const std::string& groupIdentifier) {
    // The identifier comes from a file: it must stay one folder name.
    if (groupIdentifier.empty() || groupIdentifier == "." || groupIdentifier == ".." ||
        groupIdentifier.find('/') != std::string::npos) {
        return "";
    }
    const std::string config = XdgDirectories::configHome();
    return config.empty() ? "" : config + "/" + groupIdentifier;
}

// True for directories too; a symbolic link counts only if its target exists.
bool XdgFiles::fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool XdgFiles::createDirectory(const std::string& path) {
    // Searching from index 1 skips a leading slash: "/a/b" makes "/a", then "/a/b" once no slash
    // is left.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    // EEXIST also comes from a plain file, so the final path is checked to be a directory.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> XdgFiles::readFile(const std::string& path) { return contentsOfFile(path); }

bool XdgFiles::writeAtomically(const std::string& path, const std::string& bytes) {
    // mkstemp fills in the X's in place, so it needs a writable, null-terminated buffer. Being
    // beside the target keeps the rename on one file system.
    std::vector<char> temporary(path.begin(), path.end());
    const std::string suffix = ".XXXXXX";
    temporary.insert(temporary.end(), suffix.begin(), suffix.end());
    temporary.push_back('\0');
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    // The bytes are synced before the rename, so the target name never points to unwritten
    // contents.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(temporary.data(), path.c_str()) == 0) return true;
    ::unlink(temporary.data());
    return false;
}

}  // namespace morvala::lnx
