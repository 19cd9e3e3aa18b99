/*
 * Finds bundles by identifier, reading the Info.plist files afresh at each lookup instead of
 * keeping an index. forBundle chooses the folders, and pathForBundleIdentifier searches them in
 * order through find.
 */
#include "Platform/Linux/Files/ApplicationRegistry.h"

#include <algorithm>
#include <filesystem>

#include "Platform/Linux/Files/BundleLayout.h"

namespace morvala::lnx {

namespace {

// The bundles directly in a folder, sorted so that the answer does not depend on the disk.
std::vector<std::string> bundlesIn(const std::string& folder) {
    std::vector<std::string> bundles;
    std::error_code error;
    // A folder that is missing or unreadable sets the error code instead of throwing, and so
    // counts as having no bundles.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".app" && it->is_directory(error)) bundles.push_back(it->path().string());
    }
    std::sort(bundles.begin(), bundles.end());
    return bundles;
}

// Checks each bundle before its login items, and those before the next bundle. Starting from depth
// 1, the inner call gets 0, so login items inside login items are not searched.
std::string find(const std::string& folder, const std::string& bundleIdentifier, int depth) {
    for (const auto& bundle : bundlesIn(folder)) {
        if (BundleLayout::bundleIdentifier(bundle) == bundleIdentifier) return bundle;
        if (depth > 0) {
            if (auto inner = find(bundle + "/Contents/Library/LoginItems", bundleIdentifier, depth - 1); !inner.empty()) return inner;
        }
    }
    return "";
}

}  // namespace

ApplicationRegistry ApplicationRegistry::standard() { return forBundle(BundleLayout::mainBundlePath()); }

ApplicationRegistry ApplicationRegistry::forBundle(const std::string& ownBundle) {
    if (ownBundle.empty()) return ApplicationRegistry({MORVALA_BUILD_APPLICATIONS_DIR, MORVALA_INSTALL_APPLICATIONS_DIR});
    // Climbs one nesting level per round: "/opt/A.app/Contents/Library/LoginItems/B.app" moves
    // outer to "/opt/A.app", whose parent "/opt" ends the loop and becomes the folder to search.
    // If a level does not match the layout, outer stays where it was.
    std::filesystem::path outer(ownBundle);
    // <outer>.app/Contents/Library/LoginItems/<own>.app
    for (std::filesystem::path p = outer.parent_path(); p.filename() == "LoginItems";) {
        const std::filesystem::path contents = p.parent_path().parent_path();
        if (p.parent_path().filename() != "Library" || contents.filename() != "Contents" ||
            contents.parent_path().extension() != ".app")
            break;
        outer = contents.parent_path();
        p = outer.parent_path();
    }
    return ApplicationRegistry({outer.parent_path().string()});
}

std::string ApplicationRegistry::pathForBundleIdentifier(const std::string& bundleIdentifier) const {
    if (bundleIdentifier.empty()) return "";
    for (const auto& folder : folders_) {
        if (auto path = find(folder, bundleIdentifier, 1); !path.empty()) return path;
    }
    return "";
}

}  // namespace morvala::lnx
