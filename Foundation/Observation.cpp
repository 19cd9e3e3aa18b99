/*
 * Keeps a list of observer and key pairs and calls the matching observers synchronously when a
 * subclass reports a change. The value comes from the subclass through valueForKey unless the
 * caller passes it along.
 */
#include "Foundation/Observation.h"

#include <algorithm>

#include "Foundation/Log.h"

namespace morvala {

Value Change::asDictionary() const {
    Value record = Value::dictionary();
    record.set("kind", 1);
    record.set("new", newValue);
    return record;
}

void Observer::observeValueForKeyPath(const std::string& keyPath, const Observable&, const Change& change) {
    Log::info("%@: %@", keyPath, change.asDictionary());
}

void Observable::addObserver(Observer& observer, const std::string& keyPath, unsigned options) {
    registrations_.push_back({&observer, keyPath});
    if (options & ObservingOptionInitial) observer.observeValueForKeyPath(keyPath, *this, Change{valueForKey(keyPath)});
}

void Observable::removeObserver(Observer& observer, const std::string& keyPath) {
    // Removes the first match only: an observer added twice for a key is told twice and needs two
    // removals. Removing an unknown pair does nothing.
    auto it = std::find_if(registrations_.begin(), registrations_.end(),
                           [&](const Registration& r) { return r.observer == &observer && r.keyPath == keyPath; });
    if (it != registrations_.end()) registrations_.erase(it);
}

void Observable::didChangeValueForKey(const std::string& key) { didChangeValueForKey(key, valueForKey(key)); }

void Observable::didChangeValueForKey(const std::string& key, const Value& newValue) {
    // A copy, so that an observer may add or remove observers while being told.
    const auto snapshot = registrations_;
    for (const auto& r : snapshot) {
        if (r.keyPath != key) continue;
        // An observer told earlier in this loop may have removed a later one, which may be gone by
        // now. The pointer is therefore only compared with the live list before it is followed.
        const bool stillRegistered = std::any_of(registrations_.begin(), registrations_.end(), [&](const Registration& now) {
            return now.observer == r.observer && now.keyPath == key;
        });
        if (stillRegistered) r.observer->observeValueForKeyPath(key, *this, Change{newValue});
    }
}

bool Observable::hasObservers(const std::string& key) const {
    return std::any_of(registrations_.begin(), registrations_.end(), [&](const Registration& r) { return r.keyPath == key; });
}

}  // namespace morvala
