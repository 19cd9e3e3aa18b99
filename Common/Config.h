#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Foundation/Observation.h"
#include "Foundation/Value.h"
#include "Platform/Files.h"
#include "Platform/Notifications.h"
#include "Platform/Signature.h"

namespace morvala {

class Config;

// The store's `data` dictionary, exposed as `values`. Its observers ("value observers") are told
// of the program's own writes only; merges from other programs reach the store's observers.
class ConfigValues final : public Observable {
public:
    Value valueForKey(const std::string& key) const override { return data_[key]; }
    // The dictionary itself (shared, not a copy); nil when the store holds no values.
    const Value& dictionary() const { return data_; }

private:
    friend class Config;
    Value data_;
};

// The configuration store shared by the agent and the preferences program: one property-list
// file in the application-group container, rewritten whole on every effective write and
// announced to every program, which merges what changed and tells its observers key by key.
// Observers of the store itself ("store observers") hear only about merges.
class Config final : public Observable, public ValueObject {
public:
    struct Ports {
        Files& files;
        Signature& signature;
        Notifications& notifications;
    };

    // A store for one program, set up at once. Programs normally use the process-wide one below;
    // tests build one per simulated program.
    explicit Config(Ports ports);
    ~Config() override;
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // The process-wide store. The first call creates it from the program's ports and sets it up;
    // every later call returns that same store, whatever ports it is given. It is never
    // destroyed, so its ports must live until the process ends.
    static Config& instance(Ports ports);
    // The process-wide store once main has created it; nullptr before.
    static Config* instance();

    // The first application group that the program's signature grants; empty when none.
    static std::string groupIdentifier(Signature& signature);

    // "self" is the store itself (so that key paths starting with "self" resolve here).
    Value valueForKey(const std::string& key) const override;
    // Dotted key paths, the first component through valueForKey.
    Value valueForKeyPath(const std::string& keyPath) const;
    ConfigValues& values() { return values_; }
    const ConfigValues& values() const { return values_; }

    // Stores, saves the whole file and tells every program; a value equal to the stored one
    // changes nothing. A nil value removes the key.
    void setValue(Value value, const std::string& key);
    // Fills in keys that are not held yet; memory only.
    void registerDefaults(const Value& dictionary);
    // Merges the file written by any program into memory, telling store observers key by key.
    void update();

    const std::string& root() const { return root_; }
    const std::string& path() const { return path_; }
    const std::string& note() const { return note_; }

    std::string description() const override;

private:
    bool setup();
    // The group container's path, empty when there is none; nothing when the lookup failed
    // with its own message.
    std::optional<std::string> groupContainer(const std::string& groupIdentifier);
    void save();
    // Reads the file into `data`; why it was refused, or empty.
    std::string readValues();
    // Reads the file as a dictionary; why it was refused, or empty.
    std::string readDictionary(Value& dictionary);

    Ports ports_;
    std::string root_;
    std::string path_;
    std::string note_;
    ConfigValues values_;
    std::unique_ptr<NotificationObservation> observation_;
};

}  // namespace morvala
