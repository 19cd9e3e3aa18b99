#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "Foundation/Value.h"

namespace morvala {

// One global hot key made by the center: an identifier and a key combination, and the action
// that the center performs, on the main queue, when the combination is pressed anywhere.
class HotKey {
public:
    virtual ~HotKey() = default;
    virtual const std::string& identifier() const = 0;
    // The combination as given: a hot-key dictionary (Foundation/HotKeyDictionary.h).
    virtual const Value& keyCombo() const = 0;
};

using HotKeyAction = std::function<void(const HotKey&)>;

// The hot key a center makes: the identifier, the combination and the action it performs.
class MadeHotKey final : public HotKey {
public:
    MadeHotKey(std::string identifier, Value keyCombo, HotKeyAction action)
        : identifier_(std::move(identifier)), keyCombo_(std::move(keyCombo)), action_(std::move(action)) {}
    const std::string& identifier() const override { return identifier_; }
    const Value& keyCombo() const override { return keyCombo_; }
    void perform() const {
        if (action_) action_(*this);
    }

private:
    std::string identifier_;
    Value keyCombo_;
    HotKeyAction action_;
};

// What the center throws when it cannot do what it was asked.
class HotKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The shared global hot-key center. Every operation may throw; callers catch and ignore.
class HotKeys {
public:
    virtual ~HotKeys() = default;
    // Makes (does not register) a hot key for the combination; the action is the target's selector.
    virtual std::shared_ptr<HotKey> makeHotKey(const std::string& identifier, const Value& keyCombo,
                                               HotKeyAction action) = 0;
    // Throws HotKeyError when the combination is no hot-key dictionary or cannot be had (another
    // program holds it); the hot keys registered before stay as they are.
    virtual void registerHotKey(const std::shared_ptr<HotKey>& hotKey) = 0;
    virtual void unregisterHotKey(const std::shared_ptr<HotKey>& hotKey) = 0;
    // Suspend and restore delivery around changes of the registered set.
    virtual void pause() = 0;
    virtual void resume() = 0;
};

}  // namespace morvala
