// The text typing engine: pasteboard text becomes key presses of the current layout.
#include "Agent/InputController.h"
#include "Common/Utf16.h"

namespace morvala {

namespace {
constexpr std::size_t kPasteLimit = 1024;  // UTF-16 units
}  // namespace

void InputController::typePasteboard() {
    if (!pasteboard_) return;
    const std::optional<std::string> text = pasteboard_->firstText();
    if (!text) return;
    if (Utf16::length(*text) > kPasteLimit) {
        if (InputViewAccess* view = window_ ? window_->contentView() : nullptr) view->setError("Pasteboard overflow");
        return;
    }
    if (_modifiers != 0) {
        // The hot key's own modifiers are usually still down; typing starts once they are up.
        setStringToPaste(*text);
        return;
    }
    if (_pasting) return;
    processString(*text);
}

}  // namespace morvala
