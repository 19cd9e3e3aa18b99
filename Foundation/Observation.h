#pragma once

#include <string>
#include <vector>

#include "Foundation/Value.h"

namespace morvala {

// The change record handed to an observer: "new" holds the new value, nil when the key was
// removed.
struct Change {
    Value newValue;
    Value asDictionary() const;  // {kind = 1; new = ...;}
};

enum ObservingOptions : unsigned {
    ObservingOptionNew = 1u << 0,
    ObservingOptionInitial = 1u << 1,
};

class Observable;

class Observer {
public:
    virtual ~Observer() = default;
    // The base handles nothing: it logs "%@: %@" with the key path and the change.
    virtual void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change);
};

// Key-value observation, main thread only. Observers are held without ownership and must
// remove themselves before they go away.
class Observable {
public:
    virtual ~Observable() = default;

    // With ObservingOptionInitial the observer is called once right away with the current value.
    void addObserver(Observer& observer, const std::string& keyPath, unsigned options);
    void removeObserver(Observer& observer, const std::string& keyPath);

    virtual Value valueForKey(const std::string& key) const = 0;

protected:
    // Tells every observer of the key, in the order they registered.
    void didChangeValueForKey(const std::string& key);
    void didChangeValueForKey(const std::string& key, const Value& newValue);
    bool hasObservers(const std::string& key) const;

private:
    struct Registration {
        Observer* observer;
        std::string keyPath;
    };
    std::vector<Registration> registrations_;
};

}  // namespace morvala
