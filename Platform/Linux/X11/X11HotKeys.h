#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Dispatch.h"
#include "Platform/HotKeys.h"
#include "Platform/Linux/X11/XKeyboardGrab.h"

struct xcb_connection_t;

namespace morvala::lnx {

// Global hot keys on X11: each registered combination is a passive key grab on the root window,
// once for every state of Caps Lock and Num Lock, so a hot key works whatever the lock lights
// show. A grab that another program holds is refused as registration fails (HotKeyError). The
// center has its own X connection, read on a thread of its own; actions run on the main queue.
class X11HotKeys final : public HotKeys, public GrabbedKeyHandler {
public:
    // Connects to the display (empty: $DISPLAY). Without one, every registration is refused.
    explicit X11HotKeys(Dispatch& dispatch, const std::string& displayName = {});
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    std::shared_ptr<HotKey> makeHotKey(const std::string& identifier, const Value& keyCombo, HotKeyAction action) override;
    void registerHotKey(const std::shared_ptr<HotKey>& hotKey) override;
    void unregisterHotKey(const std::shared_ptr<HotKey>& hotKey) override;
    // While paused, pressed combinations are swallowed and nothing is performed.
    void pause() override;
    void resume() override;
    // While the input window holds the whole keyboard the combinations reach it as key events;
    // it hands them here, on the main queue, and a hot key's press is performed as its grab's.
    bool takeGrabbedKey(std::uint8_t keyCode, std::uint16_t state, bool press) override;

private:
    struct Grab {
        std::uint8_t keyCode = 0;
        std::uint16_t modifiers = 0;
        bool operator==(const Grab&) const = default;
    };
    struct Registration {
        std::shared_ptr<HotKey> hotKey;
        Grab grab;
    };
    // What the main queue keeps; key events reach it as tasks that hold it weakly.
    struct Registry {
        std::vector<Registration> registered;
        std::vector<std::uint8_t> held;  // grabbed keys down now: a held key fires once
        bool paused = false;
    };
    struct Masks {
        std::uint16_t option = 0, command = 0, numLock = 0;
    };

    Grab grabFor(const HotKey& hotKey) const;
    std::vector<std::uint16_t> lockVariants() const;
    Masks readModifierMapping() const;
    void ungrab(const Grab& grab);
    void readEvents();
    void wakeReader();
    // Whether the key was a registered combination's (its press, or the release of a held one).
    static bool deliver(Registry& registry, std::uint16_t modifierMask, std::uint8_t keyCode, std::uint16_t state,
                        bool press);
    std::uint16_t modifierMask() const;

    Dispatch& dispatch_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    Masks masks_;
    std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace morvala::lnx
