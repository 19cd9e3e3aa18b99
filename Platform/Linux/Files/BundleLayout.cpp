/*
 * Maps between executables, bundles and their property lists by path rules alone, keeping no
 * state. Failures come back as an empty string or a nil Value, so lookups can be chained:
 * mainBundlePath goes from process id to executable to bundle.
 */
#include "Platform/Linux/Files/BundleLayout.h"

#include <unistd.h>

#include <vector>

#include "Foundation/PropertyList.h"
#include "Platform/Linux/Files/FileContents.h"

namespace morvala::lnx::BundleLayout {

namespace {

// Both "file" and "/file" give an empty parent, so the root folder is never returned.
std::string parent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "" : path.substr(0, slash);
}

std::string name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string bundleOfExecutable(const std::string& executablePath) {
    // For "/opt/X.app/Contents/MacOS/x" the two steps up give the MacOS and Contents folders, and
    // the result is "/opt/X.app". The ".app" ending itself is not checked.
    const std::string macos = parent(executablePath);
    const std::string contents = parent(macos);
    if (name(macos) != "MacOS" || name(contents) != "Contents") return "";
    return parent(contents);
}

std::string executableOfProcess(int pid) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::vector<char> target(4096);
    // readlink does not terminate its result with a null, so the string is built from the returned
    // length.
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size() - 1);
    if (n <= 0) return "";
    return std::string(target.data(), static_cast<std::size_t>(n));
}

std::string mainBundlePath() { return bundleOfExecutable(executableOfProcess(static_cast<int>(::getpid()))); }

Value readPropertyListFile(const std::string& path) {
    const auto bytes = contentsOfFile(path);
    if (!bytes) return Value();
    Decoded decoded = PropertyList::decode(*bytes);
    return decoded.ok() ? decoded.value : Value();
}

Value infoDictionary(const std::string& bundlePath) {
    if (bundlePath.empty()) return Value();
    return readPropertyListFile(bundlePath + "/Contents/Info.plist");
}

std::string bundleIdentifier(const std::string& bundlePath) { return infoDictionary(bundlePath)["CFBundleIdentifier"].stringValue(); }

std::string executablePath(const std::string& bundlePath) {
    const std::string executable = infoDictionary(bundlePath)["CFBundleExecutable"].stringValue();
    // A slash would let the name point outside the MacOS folder, so it is refused. Whether the
    // file exists is not checked.
    if (executable.empty() || executable.find('/') != std::string::npos) return "";
    return bundlePath + "/Contents/MacOS/" + executable;
}

}  // namespace morvala::lnx::BundleLayout
