#pragma once

#include <string>
#include <vector>

namespace morvala::lnx {

// The installed applications: the bundles ("*.app") in a list of folders, and the login items
// inside them (Contents/Library/LoginItems), found by the CFBundleIdentifier of their Info.plist.
class ApplicationRegistry {
public:
    explicit ApplicationRegistry(std::vector<std::string> folders) : folders_(std::move(folders)) {}
    // The running program's registry: see forBundle.
    static ApplicationRegistry standard();
    // A program in a bundle finds its peers beside its outermost bundle (the one whose
    // LoginItems hold it), wherever it was installed, and never in another tree; one outside
    // any bundle (a tool, a test) looks in the build tree's applications folder, then the
    // install prefix's.
    static ApplicationRegistry forBundle(const std::string& ownBundle);
    const std::vector<std::string>& folders() const { return folders_; }

    // The first bundle with this identifier, in folder order; empty when there is none.
    std::string pathForBundleIdentifier(const std::string& bundleIdentifier) const;

private:
    std::vector<std::string> folders_;
};

}  // namespace morvala::lnx
