/*
 * Offers each event to a chain of takers: the input window's controller, the edit shortcuts, then
 * the application's ordinary dispatch. While the input window is key, key events other than
 * repeats are copied to a serial queue, which hands them to the controller in arrival order. A
 * shortcut whose action returns false still reaches the ordinary dispatch.
 */
#include "Agent/InputApplication.h"

#include <string_view>

#include "Agent/InputController.h"

namespace morvala {

namespace {

struct Shortcut {
    std::uint64_t modifiers;
    std::string_view characters;
    const char* action;
};

// The standard Edit menu key equivalents.
constexpr Shortcut kEditShortcuts[] = {
    {Event::kCommand, "x", "cut:"},
    {Event::kCommand, "c", "copy:"},
    {Event::kCommand, "v", "paste:"},
    {Event::kCommand, "z", "undo:"},
    {Event::kCommand, "a", "selectAll:"},
    {Event::kCommand | Event::kShift, "Z", "redo:"},
};

}  // namespace

void InputApplication::sendEvent(const Event& event) {
    if (!eventQueue_) eventQueue_ = dispatch_.createSerialQueue(kEventQueueLabel);
    if (divertToEventQueue(event)) return;
    if (performEditShortcut(event)) return;
    application_.dispatchEvent(event);
}

bool InputApplication::divertToEventQueue(const Event& event) {
    if (!inputWindow_ || !inputWindow_->isKeyWindow()) return false;
    const bool keyEvent = event.type == Event::kKeyDown || event.type == Event::kKeyUp || event.type == Event::kSystemDefined;
    // A held key's repeats return false here and go on to the shortcuts and the ordinary dispatch.
    if (!(event.type == Event::kFlagsChanged || (keyEvent && !event.isARepeat))) return false;
    // Without a controller the event is still consumed, so it never reaches the window.
    if (InputController* controller = inputWindow_->nextResponder())
        eventQueue_->async([controller, copy = event] { controller->processEvent(copy); });
    return true;
}

bool InputApplication::performEditShortcut(const Event& event) {
    if (event.type != Event::kKeyDown) return false;
    const std::uint64_t modifiers = event.modifierFlags & Event::kDeviceIndependentMask;
    for (const auto& shortcut : kEditShortcuts) {
        if (modifiers == shortcut.modifiers && event.charactersIgnoringModifiers == shortcut.characters)
            return application_.sendAction(shortcut.action);
    }
    return false;
}

}  // namespace morvala
