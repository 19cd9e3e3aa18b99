#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Files.h"

namespace morvala::sim {

// An in-memory file system that several simulated programs share. Folders and files are
// plain paths; a test scripts refusals and counts writes.
class SimFiles final : public Files {
public:
    std::string homeDirectory() override { return home_; }
    bool offersGroupContainerLookup() override { return offersLookup_; }
    std::string containerPathForGroup(const std::string& groupIdentifier) override;
    bool fileExists(const std::string& path) override;
    bool createDirectory(const std::string& path) override;
    FileRead readFile(const std::string& path) override;
    bool writeAtomically(const std::string& path, const std::string& bytes) override;
    bool createExclusively(const std::string& path, const std::string& bytes) override;
    void removeStaleTemporaryFiles(const std::string& path) override { staleCleanups_.push_back(path); }

    // Script.
    void setHomeDirectory(std::string home) { home_ = std::move(home); }
    // Without the lookup the store falls back to the home folder.
    void setOffersGroupContainerLookup(bool offers) { offersLookup_ = offers; }
    void setContainer(const std::string& groupIdentifier, std::string path) { containers_[groupIdentifier] = std::move(path); }
    void setRefusesFolders(bool refuses) { refusesFolders_ = refuses; }
    void setRefusesWrites(bool refuses) { refusesWrites_ = refuses; }
    // A file that exists but cannot be read.
    void makeUnreadable(const std::string& path) { unreadable_.insert(path); }
    void putFile(const std::string& path, std::string bytes) { files_[path] = std::move(bytes); }
    // Another program creates the file just after this one first looked for it, or just before
    // this one creates it.
    void createsConcurrently(const std::string& path, std::string bytes) { concurrent_[path] = std::move(bytes); }

    // What the programs did.
    std::optional<std::string> contents(const std::string& path) const;
    int writeCount() const { return writes_; }
    const std::vector<std::string>& staleCleanups() const { return staleCleanups_; }
    bool folderExists(const std::string& path) const { return folders_.count(path) != 0; }

private:
    void arriveConcurrently(const std::string& path);

    std::string home_ = "/home/user";
    bool offersLookup_ = true;
    bool refusesFolders_ = false;
    bool refusesWrites_ = false;
    std::map<std::string, std::string> containers_;
    std::map<std::string, std::string> files_;
    std::set<std::string> folders_;
    std::set<std::string> unreadable_;
    std::map<std::string, std::string> concurrent_;
    std::vector<std::string> staleCleanups_;
    int writes_ = 0;
};

}  // namespace morvala::sim
