#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/HotKeys.h"

namespace morvala::sim {

// An in-memory hot-key center: records every call, refuses what a test tells it to (and, as the
// real one, dictionaries it cannot read and combinations already registered), and presses
// registered hot keys on request.
class SimHotKeys final : public HotKeys {
public:
    std::shared_ptr<HotKey> makeHotKey(const std::string& identifier, const Value& keyCombo, HotKeyAction action) override;
    void registerHotKey(const std::shared_ptr<HotKey>& hotKey) override;
    void unregisterHotKey(const std::shared_ptr<HotKey>& hotKey) override;
    void pause() override;
    void resume() override;

    // Calls in order: "make X", "register X", "unregister X", "pause", "resume".
    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // What a refusing operation throws: a standard exception, or something else, as a
    // hot-key library written against another exception model may.
    enum class Thrown { StandardException, Foreign };
    // Makes the named operation ("make", "register", "unregister", "pause", "resume") throw
    // for hot keys with this identifier (any identifier for pause and resume: use "").
    void refuse(const std::string& operation, const std::string& identifier, Thrown thrown = Thrown::StandardException);
    std::vector<std::string> registeredIdentifiers() const;
    bool paused() const { return paused_; }
    // Presses the registered hot key with this identifier; false when none is registered.
    bool press(const std::string& identifier);

private:
    void record(const std::string& operation, const std::string& identifier);

    std::vector<std::string> calls_;
    std::map<std::pair<std::string, std::string>, Thrown> refused_;
    std::vector<std::shared_ptr<HotKey>> registered_;
    bool paused_ = false;
};

}  // namespace morvala::sim
