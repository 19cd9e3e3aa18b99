/*
 * Reads, replaces and removes files below a root folder, and makes or removes single folders
 * there. The constructor records the owner of the root folder, and the other methods measure what
 * they find against that owner. A write goes to a temporary file beside the target, which is
 * synced and then renamed over it, so a reader sees either the old content or the new. Failures
 * surface as SetupError with the path as the caller gave it, without the root prefix.
 */
#include "Apps/BluetoothSetup/RootFiles.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvala::setup {

namespace {

std::string reason(int error) { return std::strerror(error); }

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Closes the descriptor on each way out, exceptions included. It cannot be copied, since two
// owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// write may take only part of the bytes, so the loop goes on from where it stopped. A result of 0
// counts as failure, or the loop might not end.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// A rename in the folder lasts across a crash once the folder is synced.
void syncFolder(const std::string& folder) {
    // Errors are passed over here: the rename or removal has already taken effect.
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

// "/" becomes "" and "/tmp/r/" becomes "/tmp/r", so that joining with "/etc/x" gives one slash
// between the parts.
RootFiles::RootFiles(std::string root) : root_(std::move(root)) {
    while (!root_.empty() && root_.back() == '/') root_.pop_back();
    struct stat info{};
    if (::stat(root_.empty() ? "/" : root_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw SetupError("The root folder " + root_ + " is not a folder.");
    owner_ = info.st_uid;
}

// The checks run on the open descriptor, not on the path, so the file checked is the file read.
// O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
std::optional<std::string> RootFiles::read(const std::string& path) const {
    const Descriptor fd(::open(onDisk(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0 && errno == ENOENT) return std::nullopt;
    if (fd.get() < 0 && errno == ELOOP) throw SetupError(path + " is a symbolic link, not a regular file owned by root; nothing was changed.");
    if (fd.get() < 0) throw SetupError("Cannot read " + path + ": " + reason(errno) + "; nothing was changed.");
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != owner_)
        throw SetupError(path + " is not a regular file owned by root; nothing was changed.");
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw SetupError("Cannot read " + path + ": " + reason(errno) + "; nothing was changed.");
        if (count == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

// The temporary file lies in the target's folder because rename is atomic only within one file
// system.
void RootFiles::write(const std::string& path, const std::string& bytes, mode_t newFileMode) const {
    const std::string target = onDisk(path);
    requireOwnFolder(folderOf(path));
    struct stat old{};
    const bool replacing = ::lstat(target.c_str(), &old) == 0;
    if (replacing && (!S_ISREG(old.st_mode) || old.st_uid != owner_)) throw SetupError(path + " is not a regular file owned by root; it was left as it is.");
    std::string temporary = target + ".morvala-XXXXXX";
    const Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) throw SetupError("Cannot write " + path + ": " + reason(errno) + ".");
    // Keeps the permission, set-ID and sticky bits of the old file and masks out its type bits.
    const mode_t mode = replacing ? (old.st_mode & 07777) : newFileMode;
    // Owner before mode: a change of owner can clear the set-ID bits that fchmod then puts back.
    // Without root the owner is left alone.
    const bool owned = !replacing || ::geteuid() != 0 || ::fchown(fd.get(), old.st_uid, old.st_gid) == 0;
    if (!owned || ::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 ||
        ::rename(temporary.c_str(), target.c_str()) != 0) {
        // Saved first, as unlink may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        throw SetupError("Cannot write " + path + ": " + reason(error) + "; it was left as it was.");
    }
    syncFolder(folderOf(target));
}

// A link is removed itself, not what it points to. A missing parent folder also gives ENOENT, so
// it returns false before the folder check.
bool RootFiles::remove(const std::string& path) const {
    struct stat info{};
    if (::lstat(onDisk(path).c_str(), &info) != 0 && errno == ENOENT) return false;
    requireOwnFolder(folderOf(path));
    if (::unlink(onDisk(path).c_str()) == 0) {
        syncFolder(folderOf(onDisk(path)));
        return true;
    }
    if (errno == ENOENT) return false;
    throw SetupError("Cannot remove " + path + ": " + reason(errno) + ".");
}

// Tries mkdir first and looks only when something is there. It makes one level; a missing parent
// is an error.
bool RootFiles::makeFolder(const std::string& path) const {
    if (::mkdir(onDisk(path).c_str(), 0755) == 0) return true;
    if (errno != EEXIST) throw SetupError("Cannot make the folder " + path + ": " + reason(errno) + ".");
    requireOwnFolder(path);
    return false;
}

void RootFiles::removeFolderIfEmpty(const std::string& path) const {
    // Systems may report a folder with content as either ENOTEMPTY or EEXIST; both leave it in
    // place.
    if (::rmdir(onDisk(path).c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT)
        throw SetupError("Cannot remove the folder " + path + ": " + reason(errno) + ".");
}

// lstat does not follow links, so a link to a folder is refused too.
void RootFiles::requireOwnFolder(const std::string& path) const {
    struct stat info{};
    if (::lstat(onDisk(path).c_str(), &info) != 0) throw SetupError("The folder " + path + " is missing: " + reason(errno) + ".");
    if (!S_ISDIR(info.st_mode) || info.st_uid != owner_) throw SetupError(path + " is not a folder owned by root; nothing was changed there.");
}

}  // namespace morvala::setup
