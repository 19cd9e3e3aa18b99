#include "Platform/Linux/Files/XdgFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Linux/Files/XdgDirectories.h"

namespace morvala::lnx {

namespace {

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

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names once symbolic links are followed; the path itself when it is no link.
std::string linkTarget(const std::string& path) {
    std::string target = path;
    for (int hop = 0; hop < 40; ++hop) {  // the kernel's own limit on links in a row
        char link[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
        if (n < 0 || n == static_cast<ssize_t>(sizeof link)) return target;
        const std::string to(link, static_cast<std::size_t>(n));
        target = to.front() == '/' ? to : folderOf(target) + "/" + to;
    }
    return path;
}

// What a write of `target` by this process is first written to: "<target>.<pid>.XXXXXX".
std::string temporaryPrefix(const std::string& target) { return target + "." + std::to_string(::getpid()) + "."; }

// A new file is the user's own; one that is replaced keeps the permissions it was given.
mode_t modeFor(const std::string& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0600;
    return info.st_mode & 07777;
}

// A temporary file beside the target with the bytes in it, synced; empty when that failed.
std::string writeTemporary(const std::string& target, const std::string& bytes, mode_t mode) {
    std::string name = temporaryPrefix(target) + "XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return "";
    const bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) == 0 && written) return name;
    ::unlink(name.c_str());
    return "";
}

// Makes a rename or link in the folder last across a crash.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The process id in the name of a temporary file of `prefix` ("<pid>.XXXXXX" after it); 0 when
// the name is no such file.
pid_t writerOf(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string rest = name.substr(prefix.size());
    const auto dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos || rest.size() - dot - 1 != 6) return 0;
    pid_t pid = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (rest[i] < '0' || rest[i] > '9' || pid > 100'000'000) return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    return pid;
}

FileRead refused(const std::string& why) { return {std::nullopt, why}; }

struct OpenFile {
    int fd;
    ~OpenFile() { ::close(fd); }
};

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

bool XdgFiles::fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool XdgFiles::createDirectory(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileRead XdgFiles::readFile(const std::string& path) {
    // Without blocking: a named pipe would hold the program until someone writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return refused(errno == ENOENT ? "The file does not exist." : std::string("The file cannot be opened: ") + std::strerror(errno) + ".");
    const OpenFile file{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return refused(std::string("The file cannot be examined: ") + std::strerror(errno) + ".");
    if (!S_ISREG(info.st_mode)) return refused("The path names no regular file but a folder, a named pipe or a device.");
    const std::string tooLarge = "The file is larger than " + std::to_string(kMaxFileSize) + " bytes.";
    if (info.st_size > static_cast<off_t>(kMaxFileSize)) return refused(tooLarge);
    // The size may change while it is read: never more than the limit is taken.
    std::string bytes(kMaxFileSize + 1, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refused(std::string("The file cannot be read: ") + std::strerror(errno) + ".");
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > kMaxFileSize) return refused(tooLarge);
    bytes.resize(done);
    return {std::move(bytes), ""};
}

bool XdgFiles::writeAtomically(const std::string& path, const std::string& bytes) {
    // Through a symbolic link to its file, in that file's folder, so the link stays in place.
    const std::string target = linkTarget(path);
    const std::string temporary = writeTemporary(target, bytes, modeFor(target));
    if (temporary.empty()) return false;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folderOf(target));
    return true;
}

bool XdgFiles::createExclusively(const std::string& path, const std::string& bytes) {
    const std::string temporary = writeTemporary(path, bytes, 0600);
    if (temporary.empty()) return false;
    // link() never replaces what is there, so of two programs creating at once one wins whole.
    const bool created = ::link(temporary.c_str(), path.c_str()) == 0;
    ::unlink(temporary.c_str());
    if (created) syncFolder(folderOf(path));
    return created;
}

void XdgFiles::removeStaleTemporaryFiles(const std::string& path) {
    const std::string target = linkTarget(path);
    const std::string folder = folderOf(target);
    const std::string prefix = target.substr(target.rfind('/') + 1) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t writer = writerOf(entry->d_name, prefix);
        // A process that runs (or that this user may not signal) may be writing right now.
        if (writer <= 0 || writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace morvala::lnx
