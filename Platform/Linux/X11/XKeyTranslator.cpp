#include "Platform/Linux/X11/XKeyTranslator.h"

#include <algorithm>

#include <xcb/xproto.h>

#include "Foundation/MacKeyCodes.h"
#include "Platform/Linux/X11/EvdevKeyCodes.h"
#include "Platform/Linux/X11/XConsumerKeys.h"

namespace morvala::lnx {

namespace {

using namespace modifier_flags;

// One modifier: its two keys, the flag both set, and the X modifiers it may show as (right Alt
// is the level-three shift, Mod5, on layouts with AltGr, and plain Alt, Mod1, on the others).
struct ModifierPair {
    std::uint16_t leftKey;
    std::uint16_t rightKey;
    std::uint64_t leftBit;
    std::uint64_t rightBit;
    std::uint64_t flag;
    std::uint32_t xMask;
};

constexpr ModifierPair kModifiers[] = {
    {mac_key::kShift, mac_key::kRightShift, kLeftShift, kRightShift, kShift, XCB_MOD_MASK_SHIFT},
    {mac_key::kControl, mac_key::kRightControl, kLeftControl, kRightControl, kControl, XCB_MOD_MASK_CONTROL},
    {mac_key::kOption, mac_key::kRightOption, kLeftOption, kRightOption, kOption, XCB_MOD_MASK_1 | XCB_MOD_MASK_5},
    {mac_key::kCommand, mac_key::kRightCommand, kLeftCommand, kRightCommand, kCommand, XCB_MOD_MASK_4},
};

Event flagsChanged(std::uint16_t keyCode, std::uint64_t flags) {
    Event event;
    event.type = Event::kFlagsChanged;
    event.keyCode = keyCode;
    event.modifierFlags = flags;
    return event;
}

}  // namespace

std::uint64_t XKeyTranslator::modifierFlags() const {
    std::uint64_t flags = heldKeys_ | (capsLock_ ? kCapsLock : 0);
    for (const auto& m : kModifiers)
        if (heldKeys_ & (m.leftBit | m.rightBit)) flags |= m.flag;
    return flags;
}

// Modifier keys pressed or released while another window had the keyboard never reach us; the
// server's state says which modifiers are really held. A modifier the server shows held counts
// as its left key.
void XKeyTranslator::followServerState(std::uint32_t state, std::vector<Event>& out) {
    capsLock_ = (state & XCB_MOD_MASK_LOCK) != 0;
    for (const auto& m : kModifiers) {
        const std::uint64_t both = m.leftBit | m.rightBit;
        const bool serverHolds = (state & m.xMask) != 0;
        if (serverHolds == ((heldKeys_ & both) != 0)) continue;
        const std::uint16_t key = serverHolds || !(heldKeys_ & m.rightBit) ? m.leftKey : m.rightKey;
        heldKeys_ = serverHolds ? heldKeys_ | m.leftBit : heldKeys_ & ~both;
        out.push_back(flagsChanged(key, modifierFlags()));
    }
}

std::vector<Event> XKeyTranslator::followServerModifiers(std::uint32_t state) {
    std::vector<Event> out;
    followServerState(state, out);
    return out;
}

bool XKeyTranslator::translateModifierKey(const XKeyInput& input, std::uint16_t keyCode, std::vector<Event>& out) {
    if (keyCode == mac_key::kCapsLock) {
        // The lock turns with the press; its release changes nothing.
        if (input.press && !input.autoRepeat) {
            capsLock_ = (input.state & XCB_MOD_MASK_LOCK) == 0;
            out.push_back(flagsChanged(keyCode, modifierFlags()));
        }
        return true;
    }
    for (const auto& m : kModifiers) {
        if (keyCode != m.leftKey && keyCode != m.rightKey) continue;
        const std::uint64_t bit = keyCode == m.leftKey ? m.leftBit : m.rightBit;
        const bool wasDown = (heldKeys_ & bit) != 0;
        if (input.press == wasDown) return true;  // a repeat, or a release we never saw pressed
        heldKeys_ = input.press ? heldKeys_ | bit : heldKeys_ & ~bit;
        out.push_back(flagsChanged(keyCode, modifierFlags()));
        return true;
    }
    return false;
}

bool XKeyTranslator::followKey(const XKeyInput& input) {
    const auto down = std::find(downKeys_.begin(), downKeys_.end(), input.keyCode);
    const bool repeat = input.press && (input.autoRepeat || down != downKeys_.end());
    if (input.press && down == downKeys_.end()) downKeys_.push_back(input.keyCode);
    if (!input.press && down != downKeys_.end()) downKeys_.erase(down);
    return repeat;
}

Event XKeyTranslator::consumerKeyEvent(const XKeyInput& input, std::uint16_t usage) {
    Event event;
    event.type = Event::kSystemDefined;
    event.modifierFlags = modifierFlags();
    event.isARepeat = followKey(input);
    event.consumerUsage = usage;
    event.consumerKeyDown = input.press;
    return event;
}

std::vector<Event> XKeyTranslator::translate(const XKeyInput& input) {
    std::vector<Event> out;
    if (const auto usage = consumerUsageFromKeysym(input.keysym)) {
        if (input.press || !input.autoRepeat) out.push_back(consumerKeyEvent(input, *usage));
        return out;
    }
    const auto keyCode = macKeyCodeFromXKeyCode(input.keyCode);
    if (!keyCode) return out;
    const bool capsLockKey = *keyCode == mac_key::kCapsLock;
    if (!capsLockKey) followServerState(input.state, out);
    if (translateModifierKey(input, *keyCode, out)) return out;
    if (!input.press && input.autoRepeat) return out;  // a repeat is one held key, released once

    const bool repeat = followKey(input);
    Event event;
    event.type = input.press ? Event::kKeyDown : Event::kKeyUp;
    event.keyCode = *keyCode;
    event.modifierFlags = modifierFlags();
    event.isARepeat = repeat;
    event.charactersIgnoringModifiers = input.text;
    out.push_back(std::move(event));
    return out;
}

}  // namespace morvala::lnx
