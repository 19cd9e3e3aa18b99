#pragma once

#include <string>
#include <vector>

namespace morvala::lnx {

// The installed applications: the bundles ("*.app") in a list of folders, and the login items
// inside them (Contents/Library/LoginItems), found by the CFBundleIdentifier of their Info.plist.
class ApplicationRegistry {
public:
    explicit ApplicationRegistry(std::vector<std::string> folders) : folders_(std::move(folders)) {}
    // The build tree's applications folder, the install prefix's, and the folder that holds the
    // running program's own bundle.
    static ApplicationRegistry standard();

    // The first bundle with this identifier, in folder order; empty when there is none.
    std::string pathForBundleIdentifier(const std::string& bundleIdentifier) const;

private:
    std::vector<std::string> folders_;
};

}  // namespace morvala::lnx
