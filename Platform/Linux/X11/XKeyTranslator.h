#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Event.h"

namespace morvala::lnx {

// One key press or release as an X key event gives it.
struct XKeyInput {
    bool press = true;
    std::uint32_t keyCode = 0;  // X key code: evdev + 8
    std::uint32_t state = 0;    // X modifier state just before the event (Shift 1, Lock 2, Control 4, Mod1-5)
    bool autoRepeat = false;
    std::string text;         // what the key typed
    std::uint32_t keysym = 0;  // the key's keysym in the event's state
};

// Turns X key events into the agent's key events: key-down and key-up with Mac key codes, a
// flags-changed for each modifier key, and a system-defined event for each press and release of
// a media or system key (by its keysym). X tells the modifiers only as a set; this keeps track of
// which physical modifier keys are down, so left and right keys keep their own flags. A press
// of a key that is down already is a repeat, as the server sends them with detectable
// auto-repeat (enableDetectableAutoRepeat).
class XKeyTranslator {
public:
    // The events for one X key event, in order; none for keys without a Mac key code and for the
    // releases of auto-repeat.
    std::vector<Event> translate(const XKeyInput& input);

    // The flags as they are now: held modifiers, both their parts, and Caps Lock.
    std::uint64_t modifierFlags() const;
    // For when the window loses the keyboard: a key released elsewhere is not down any more.
    void forgetHeldKeys() { downKeys_.clear(); }
    // For when the window gets the keyboard back: the flags-changed events that bring the held
    // modifiers in line with the server's modifier state (as a pointer query reports it).
    std::vector<Event> followServerModifiers(std::uint32_t state);

private:
    void followServerState(std::uint32_t state, std::vector<Event>& out);
    bool translateModifierKey(const XKeyInput& input, std::uint16_t keyCode, std::vector<Event>& out);
    Event consumerKeyEvent(const XKeyInput& input, std::uint16_t usage);
    // Notes a key going down or up; whether a press is a repeat of a key down already.
    bool followKey(const XKeyInput& input);

    std::uint64_t heldKeys_ = 0;  // device-dependent bits of the modifier keys that are down
    std::vector<std::uint32_t> downKeys_;  // X key codes of the other keys that are down
    bool capsLock_ = false;
};

}  // namespace morvala::lnx
