/*
 * Answers file operations from maps of paths held in memory. A file scripted as concurrent waits
 * apart until fileExists() or createExclusively() touches its path, and arriveConcurrently() then
 * moves it in with the other files.
 */
#include "Platform/Sim/SimFiles.h"

namespace morvala::sim {

std::string SimFiles::containerPathForGroup(const std::string& groupIdentifier) {
    auto it = containers_.find(groupIdentifier);
    return it == containers_.end() ? "" : it->second;
}

bool SimFiles::fileExists(const std::string& path) {
    // Worked out before the scripted file arrives, so a caller can be told the path is free and
    // still have its next createExclusively() fail.
    const bool exists = files_.count(path) != 0 || folders_.count(path) != 0;
    arriveConcurrently(path);
    return exists;
}

bool SimFiles::createDirectory(const std::string& path) {
    if (refusesFolders_) return false;
    // Every intermediate folder too.
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        // For /a/b/c the loop adds /a and /a/b; starting at 1 skips the root slash, which would
        // give an empty path.
        folders_.insert(path.substr(0, slash));
    }
    folders_.insert(path);
    return true;
}

FileRead SimFiles::readFile(const std::string& path) {
    // Checked first, so the path fails even when bytes are stored for it.
    if (unreadable_.count(path)) return {std::nullopt, "The file cannot be opened: Permission denied."};
    if (auto bytes = contents(path)) return {std::move(bytes), ""};
    return {std::nullopt, "The file does not exist."};
}

bool SimFiles::writeAtomically(const std::string& path, const std::string& bytes) {
    if (refusesWrites_) return false;
    files_[path] = bytes;
    ++writes_;
    return true;
}

bool SimFiles::createExclusively(const std::string& path, const std::string& bytes) {
    arriveConcurrently(path);
    if (files_.count(path) || folders_.count(path)) return false;
    return writeAtomically(path, bytes);
}

void SimFiles::arriveConcurrently(const std::string& path) {
    auto it = concurrent_.find(path);
    if (it == concurrent_.end()) return;
    files_[path] = std::move(it->second);
    // Erased so that it arrives only once.
    concurrent_.erase(it);
}

std::optional<std::string> SimFiles::contents(const std::string& path) const {
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

}  // namespace morvala::sim
