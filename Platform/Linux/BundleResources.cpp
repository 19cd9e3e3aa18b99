#include "Platform/Linux/BundleResources.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace morvala::lnx {

std::optional<std::string> BundleResources::contentsOfResource(const std::string& name, const std::string& type) const {
    // A resource is a file name inside Resources, never a path out of it.
    const std::string fileName = name + "." + type;
    if (name.empty() || fileName.find('/') != std::string::npos) return std::nullopt;
    const std::string path = bundlePath_ + "/Contents/Resources/" + fileName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

}  // namespace morvala::lnx
