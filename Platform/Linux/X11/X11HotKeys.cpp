/*
 * Turns hot keys into passive X key grabs and runs their actions when the grabbed keys go down.
 * The main queue owns the registry of grabs and held keys; a reader thread takes events off the
 * connection and posts key presses and releases to that queue, where deliver() matches them. Keys
 * handed in through takeGrabbedKey() go through the same matching. The modifier masks are settled
 * in the constructor before the reader starts, so both threads can read them without a lock.
 */
#include "Platform/Linux/X11/X11HotKeys.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <xcb/xcb.h>

#include "Foundation/HotKeyDictionary.h"
#include "Foundation/Log.h"
#include "Platform/Linux/X11/EvdevKeyCodes.h"
#include "Platform/Linux/X11/XAutoRepeat.h"

namespace morvala::lnx {

namespace {

// The core X error for a grab that conflicts with another client's.
constexpr std::uint8_t kBadAccess = 10;


// The X modifier whose keys include this key; the usual one when none does.
std::uint16_t modifierOfKey(const xcb_get_modifier_mapping_reply_t* mapping, std::uint16_t macKeyCode,
                            std::uint16_t usual) {
    const auto xKey = xKeyCodeFromMacKeyCode(macKeyCode);
    if (!mapping || !xKey) return usual;
    // The reply is a flat table of eight rows, one per modifier bit, with perModifier key codes in
    // each. With four per row, index 13 is in row 3, so the result is 1 << 3 = 8, which is Mod1.
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping);
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i)
            if (keys[modifier * perModifier + i] == *xKey) return static_cast<std::uint16_t>(1u << modifier);
    return usual;
}

}  // namespace

X11HotKeys::X11HotKeys(Dispatch& dispatch, const std::string& displayName) : dispatch_(dispatch) {
    // xcb_connect() returns an object even on failure, so the error has to be asked for, and the
    // destructor disconnects in either case. After the early return reader_ was never started,
    // which registerHotKey() takes as the sign that there is no display.
    connection_ = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
        Log::info("Global hot keys are off: no X display could be opened");
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    masks_ = readModifierMapping();
    // A held hot key repeats as presses alone, not as release and press pairs, so it fires once.
    enableDetectableAutoRepeat(connection_);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    reader_ = std::thread([this] { readEvents(); });
}

X11HotKeys::~X11HotKeys() {
    // The flag is set before the wake-up, so the reader finds it when poll() returns. The join
    // must come before the descriptor and the connection are closed, since the reader uses both.
    if (reader_.joinable()) {
        stopping_ = true;
        wakeReader();
        reader_.join();
    }
    if (wakeFd_ >= 0) close(wakeFd_);
    xcb_disconnect(connection_);  // the server drops the grabs with the connection
}

X11HotKeys::Masks X11HotKeys::readModifierMapping() const {
    // Without a reply mapping is null; modifierOfKey() then returns the usual masks, and free()
    // accepts the null.
    xcb_get_modifier_mapping_reply_t* mapping =
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    Masks masks;
    masks.option = modifierOfKey(mapping, mac_key::kOption, XCB_MOD_MASK_1);
    masks.command = modifierOfKey(mapping, mac_key::kCommand, XCB_MOD_MASK_4);
    masks.numLock = modifierOfKey(mapping, mac_key::kKeypadClear, XCB_MOD_MASK_2);
    free(mapping);
    return masks;
}

// A passive grab matches the modifier state exactly, lock bits included. With Num Lock on Mod2 the
// variants are 0, 2, 16 and 18.
std::vector<std::uint16_t> X11HotKeys::lockVariants() const {
    return {0, XCB_MOD_MASK_LOCK, masks_.numLock, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | masks_.numLock)};
}

X11HotKeys::Grab X11HotKeys::grabFor(const HotKey& hotKey) const {
    const auto combo = readHotKeyDictionary(hotKey.keyCombo());
    if (!combo) throw HotKeyError("not a hot-key dictionary: " + hotKey.keyCombo().description());
    const auto xKey = xKeyCodeFromMacKeyCode(combo->keyCode);
    if (!xKey) throw HotKeyError("no key of this keyboard has the key code " + std::to_string(combo->keyCode));
    Grab grab;
    // Key codes from the table stay below 256, so the cast loses nothing.
    grab.keyCode = static_cast<std::uint8_t>(*xKey);
    const std::uint64_t flags = combo->modifierFlags;
    // Shift and Control have fixed bits in X; Option and Command use the bits found in the
    // modifier mapping. Shift with Command on Mod4 gives 1 | 64 = 65.
    if (flags & modifier_flags::kShift) grab.modifiers |= XCB_MOD_MASK_SHIFT;
    if (flags & modifier_flags::kControl) grab.modifiers |= XCB_MOD_MASK_CONTROL;
    if (flags & modifier_flags::kOption) grab.modifiers |= masks_.option;
    if (flags & modifier_flags::kCommand) grab.modifiers |= masks_.command;
    return grab;
}

std::shared_ptr<HotKey> X11HotKeys::makeHotKey(const std::string& identifier, const Value& keyCombo, HotKeyAction action) {
    return std::make_shared<MadeHotKey>(identifier, keyCombo, std::move(action));
}

void X11HotKeys::registerHotKey(const std::shared_ptr<HotKey>& hotKey) {
    if (!reader_.joinable()) throw HotKeyError("no X display for global hot keys");
    const Grab grab = grabFor(*hotKey);
    auto& registered = registry_->registered;
    for (const auto& r : registered) {
        // The server lets one client grab a combination twice; the second would steal the first.
        if (r.grab == grab) throw HotKeyError("the combination is already the hot key " + r.hotKey->identifier());
    }
    // All four requests go out before the first answer is awaited, which saves a round trip for
    // each. Each cookie is then checked, even after a refusal, so that no error is left behind.
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t locks : lockVariants())
        cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, grab.modifiers | locks, grab.keyCode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false, other = false;
    for (const auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            (error->error_code == kBadAccess ? refused : other) = true;
            free(error);
        }
    }
    wakeReader();  // the checks may have queued events that the reader has not seen
    if (refused || other) {
        // Some lock variants may have been granted, and a hot key that works only under certain
        // lock lights must not remain.
        ungrab(grab);
        throw HotKeyError(refused ? "another program holds the combination of " + hotKey->identifier()
                                  : "the X server refused the combination of " + hotKey->identifier());
    }
    // Stored last, so a registration that throws leaves the registry as it was.
    registered.push_back({hotKey, grab});
}

void X11HotKeys::unregisterHotKey(const std::shared_ptr<HotKey>& hotKey) {
    auto& registered = registry_->registered;
    // Matched by object, not by combination; a hot key that is not registered is ignored.
    const auto it = std::find_if(registered.begin(), registered.end(), [&](const auto& r) { return r.hotKey == hotKey; });
    if (it == registered.end()) return;
    ungrab(it->grab);
    // The key may still be down, for instance when its own action unregisters it. Left in held, it
    // could make a later press look like a repeat. This reads the entry, so it must come before
    // the erase.
    std::erase(registry_->held, it->grab.keyCode);
    registered.erase(it);
}

void X11HotKeys::ungrab(const Grab& grab) {
    // Ungrabbing what this client never grabbed does nothing, so a partial grab is undone whole.
    for (const std::uint16_t locks : lockVariants()) xcb_ungrab_key(connection_, grab.keyCode, root_, grab.modifiers | locks);
    // The ungrabs are unchecked requests and would otherwise wait in the output buffer.
    xcb_flush(connection_);
}

void X11HotKeys::pause() { registry_->paused = true; }

void X11HotKeys::resume() { registry_->paused = false; }

void X11HotKeys::wakeReader() {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0) {
        // Full counter: the reader is woken already.
    }
}

// The lock bits are left out, so masking an event's state with this drops Caps Lock and Num Lock
// before the comparison.
std::uint16_t X11HotKeys::modifierMask() const {
    return XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | masks_.option | masks_.command;
}

bool X11HotKeys::takeGrabbedKey(std::uint8_t keyCode, std::uint16_t state, bool press) {
    return deliver(*registry_, modifierMask(), keyCode, state, press);
}

void X11HotKeys::readEvents() {
    // Posted tasks may run after this object is gone. They carry a weak registry and a copy of the
    // mask, never this, and do nothing once the registry has died.
    const std::weak_ptr<Registry> registry = registry_;
    const std::uint16_t modifierMask = this->modifierMask();
    pollfd fds[] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (!stopping_) {
        // Drained before each poll(): xcb may already have read events into its own queue while
        // another call waited for a reply, and poll() sees just the socket.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The top bit marks events sent by another client and is not part of the type.
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                // Releases share the layout of presses, so one cast serves both.
                const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
                dispatch_.mainQueue().async([registry, modifierMask, keyCode = key->detail, state = key->state,
                                             press = type == XCB_KEY_PRESS] {
                    if (const auto r = registry.lock()) deliver(*r, modifierMask, keyCode, state, press);
                });
            }
            free(event);
        }
        if (xcb_connection_has_error(connection_)) {
            Log::info("Global hot keys are off: the connection to the X display broke");
            return;
        }
        if (poll(fds, 2, -1) < 0) continue;
        std::uint64_t count = 0;
        // Reading resets the counter to zero; otherwise poll() would return at once from then on.
        if ((fds[1].revents & POLLIN) && read(wakeFd_, &count, sizeof count) < 0) continue;
    }
}

bool X11HotKeys::deliver(Registry& registry, std::uint16_t modifierMask, std::uint8_t keyCode, std::uint16_t state,
                         bool press) {
    auto& held = registry.held;
    // A release is matched by key alone, so it counts even when the modifiers were let go first.
    if (!press) return std::erase(held, keyCode) > 0;
    if (std::find(held.begin(), held.end(), keyCode) != held.end()) return true;  // repeat of a held key
    // With Shift held and Num Lock on Mod2 the state is 1 | 16 = 17; masking leaves 1, which
    // equals the stored grab.
    const Grab pressed{keyCode, static_cast<std::uint16_t>(state & modifierMask)};
    const auto it = std::find_if(registry.registered.begin(), registry.registered.end(),
                                 [&](const auto& r) { return r.grab == pressed; });
    if (it == registry.registered.end()) return false;
    // Noted before the pause test, so a key pressed while paused does not fire on repeats after
    // resume().
    held.push_back(keyCode);
    if (registry.paused) return true;
    const auto hotKey = it->hotKey;  // the action may unregister it
    if (const auto* own = dynamic_cast<const MadeHotKey*>(hotKey.get())) own->perform();
    return true;
}

}  // namespace morvala::lnx
