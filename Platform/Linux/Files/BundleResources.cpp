/*
 * Serves a bundle's files, information and texts straight from disk, reading them again at each
 * call.
 */
#include "Platform/Linux/Files/BundleResources.h"

#include <filesystem>

#include "Foundation/PropertyList.h"
#include "Platform/Linux/Files/BundleLayout.h"
#include "Platform/Linux/Files/FileContents.h"

namespace morvala::lnx {

std::optional<std::string> BundleResources::contentsOfResource(const std::string& name, const std::string& type) const {
    // A resource is a file name inside Resources, never a path out of it.
    const std::string fileName = name + "." + type;
    // Checking the joined name covers a slash in the type as well.
    if (name.empty() || fileName.find('/') != std::string::npos) return std::nullopt;
    const std::string path = bundlePath_ + "/Contents/Resources/" + fileName;
    std::error_code error;
    // Missing files and folders both end here, without an exception.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return contentsOfFile(path);
}

Value BundleResources::infoDictionary() const {
    Value info = BundleLayout::infoDictionary(bundlePath_);
    // Callers get a dictionary even when Info.plist is missing or holds something else.
    return info.isDictionary() ? info : Value::dictionary();
}

std::string BundleResources::localizedString(const std::string& key) const {
    const auto bytes = contentsOfResource("Localizable", "strings");
    // Without a table, or without a string for the key, the key itself is the text.
    if (!bytes) return key;
    const Value text = PropertyList::decode(*bytes).value[key];
    return text.isString() ? text.stringValue() : key;
}

}  // namespace morvala::lnx
