/*
 * Serves resource bytes, an info dictionary and localized strings from memory; a later set under
 * the same key replaces the earlier value.
 */
#pragma once

#include <map>
#include <optional>
#include <string>

#include "Platform/Bundle.h"

namespace morvala::sim {

// A bundle whose resources are the bytes a test gives it.
class SimBundle final : public Bundle {
public:
    std::optional<std::string> contentsOfResource(const std::string& name, const std::string& type) const override {
        // The key is name, a dot and type, so "menu" and "json" find what setResource stored as
        // "menu.json".
        auto it = resources_.find(name + "." + type);
        if (it == resources_.end()) return std::nullopt;
        return it->second;
    }
    // A stored value of another kind is replaced by a fresh dictionary, so callers get a
    // dictionary either way.
    Value infoDictionary() const override { return info_.isDictionary() ? info_ : Value::dictionary(); }
    std::string localizedString(const std::string& key) const override {
        auto it = strings_.find(key);
        // A key without text comes back as itself.
        return it == strings_.end() ? key : it->second;
    }

    void setResource(const std::string& fileName, std::string bytes) { resources_[fileName] = std::move(bytes); }
    void setInfoDictionary(Value info) { info_ = std::move(info); }
    void setLocalizedString(const std::string& key, std::string text) { strings_[key] = std::move(text); }
    void removeResource(const std::string& fileName) { resources_.erase(fileName); }

private:
    std::map<std::string, std::string> resources_;
    Value info_;
    std::map<std::string, std::string> strings_;
};

}  // namespace morvala::sim
