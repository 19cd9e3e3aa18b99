/*
 * Keeps registered hot keys in a list and logs operations through record(), which also throws the
 * scripted refusals. Each operation calls record() before it changes any state, so a refused one
 * appears in the log but leaves the list and the paused flag as they were. press() looks only at
 * that list.
 */
#include "Platform/Sim/SimHotKeys.h"

#include <algorithm>

#include "Foundation/HotKeyDictionary.h"

namespace morvala::sim {

void SimHotKeys::record(const std::string& operation, const std::string& identifier) {
    calls_.push_back(identifier.empty() ? operation : operation + " " + identifier);
    // The entry stays in place after it throws, so the same call is refused every time.
    const auto refusal = refused_.find({operation, identifier});
    if (refusal == refused_.end()) return;
    switch (refusal->second) {
        case Thrown::StandardException:
            throw HotKeyError("hot-key center refused " + operation);
        case Thrown::Foreign:
            throw operation;  // deliberately no std::exception
    }
}

void SimHotKeys::refuse(const std::string& operation, const std::string& identifier, Thrown thrown) {
    refused_[{operation, identifier}] = thrown;
}

std::shared_ptr<HotKey> SimHotKeys::makeHotKey(const std::string& identifier, const Value& keyCombo, HotKeyAction action) {
    record("make", identifier);
    return std::make_shared<MadeHotKey>(identifier, keyCombo, std::move(action));
}

void SimHotKeys::registerHotKey(const std::shared_ptr<HotKey>& hotKey) {
    record("register", hotKey->identifier());
    // As the real center: only a readable combination, and each combination once.
    const auto combo = readHotKeyDictionary(hotKey->keyCombo());
    if (!combo) throw HotKeyError("not a hot-key dictionary: " + hotKey->keyCombo().description());
    for (const auto& other : registered_) {
        // Combinations are compared as read, not as raw values, so differently written
        // dictionaries that read alike still clash. Registering the same hot key twice clashes
        // with itself.
        if (readHotKeyDictionary(other->keyCombo()) == combo) throw HotKeyError("combination taken by " + other->identifier());
    }
    registered_.push_back(hotKey);
}

void SimHotKeys::unregisterHotKey(const std::shared_ptr<HotKey>& hotKey) {
    record("unregister", hotKey->identifier());
    // Matches the object, not its identifier; a hot key that is not in the list is no error.
    std::erase(registered_, hotKey);
}

void SimHotKeys::pause() {
    record("pause", "");
    paused_ = true;
}

void SimHotKeys::resume() {
    record("resume", "");
    paused_ = false;
}

std::vector<std::string> SimHotKeys::registeredIdentifiers() const {
    std::vector<std::string> out;
    for (const auto& k : registered_) out.push_back(k->identifier());
    return out;
}

bool SimHotKeys::press(const std::string& identifier) {
    auto it = std::find_if(registered_.begin(), registered_.end(), [&](const auto& k) { return k->identifier() == identifier; });
    // While paused, even a registered hot key gives false and its action does not run.
    if (it == registered_.end() || paused_) return false;
    const auto hotKey = *it;  // the action may unregister it
    // A registered key of another type has no action to run here, but the press still counts.
    if (const auto* simKey = dynamic_cast<const MadeHotKey*>(hotKey.get())) simKey->perform();
    return true;
}

}  // namespace morvala::sim
