#include "Platform/Sim/SimFiles.h"

namespace morvala::sim {

std::string SimFiles::containerPathForGroup(const std::string& groupIdentifier) {
    auto it = containers_.find(groupIdentifier);
    return it == containers_.end() ? "" : it->second;
}

bool SimFiles::fileExists(const std::string& path) { return files_.count(path) != 0 || folders_.count(path) != 0; }

bool SimFiles::createDirectory(const std::string& path) {
    if (refusesFolders_) return false;
    // Every intermediate folder too.
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        folders_.insert(path.substr(0, slash));
    }
    folders_.insert(path);
    return true;
}

std::optional<std::string> SimFiles::readFile(const std::string& path) {
    if (unreadable_.count(path)) return std::nullopt;
    return contents(path);
}

bool SimFiles::writeAtomically(const std::string& path, const std::string& bytes) {
    if (refusesWrites_) return false;
    files_[path] = bytes;
    ++writes_;
    return true;
}

std::optional<std::string> SimFiles::contents(const std::string& path) const {
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

}  // namespace morvala::sim
