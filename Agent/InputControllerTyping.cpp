// The text typing engine: pasteboard text becomes key presses of the current layout.
#include "Agent/InputController.h"
#include "Foundation/Log.h"
#include "Foundation/Utf16.h"

namespace morvala {

namespace {
constexpr std::size_t kPasteLimit = 1024;  // UTF-16 units
constexpr std::uint64_t kBeforeTyping = milliseconds(300);
constexpr std::uint64_t kKeyHeld = milliseconds(10);
constexpr std::uint64_t kAfterKey = milliseconds(30);
constexpr std::uint64_t kBeforeRelease = milliseconds(100);
constexpr std::uint16_t kKeyCodeTableSize = 128;
}  // namespace

void InputController::typePasteboard() {
    const std::optional<std::string> text = parts_.pasteboard.firstText();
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

void InputController::processString(const std::string& text) {
    updatePastingState(true);
    // One main-queue task types the whole text; the main thread is blocked meanwhile.
    parts_.dispatch.after(kBeforeTyping, [this, units = Utf16::fromUtf8(text)] {
        for (std::size_t i = 0; i < units.size(); ++i) {
            // CR LF is one line end: one Return.
            if (units[i] == u'\n' && i > 0 && units[i - 1] == u'\r') continue;
            processCharacter(units[i]);
        }
        parts_.dispatch.after(kBeforeRelease, [this] {
            _modifiers = 0;
            _keycode = 0;
            writeReport(hid::kAllReleasedReport);
            updatePastingState(false);
        });
    });
}

std::optional<KeyLayoutMatch> InputController::keyForCharacter(char16_t c) {
    const std::shared_ptr<InputSource> source = parts_.inputSources.copyCurrentKeyboardInputSource();
    if (!source) {
        Log::info("Unable to get current keyboard input source");
        return std::nullopt;
    }
    const std::optional<KeyLayoutBytes> data = source->unicodeKeyLayoutData();
    if (!data || data->length == 0) {
        Log::info("Unable to get Unicode layout data from current keyboard input source");
        return std::nullopt;
    }
    const std::vector<std::string> languages = source->languages();
    const char16_t target =
        substitution_.substitute(c, languages.empty() ? std::nullopt : std::optional<std::string>(languages.front()));
    if (!data->bytes) {
        Log::info("Bad arguments");
        return std::nullopt;
    }
    return findKeyForCharacter(data->bytes, data->length, target);
}

void InputController::processCharacter(char16_t c) {
    const std::optional<KeyLayoutMatch> match = keyForCharacter(c);
    if (!match) {
        // Typed text may be a password: its characters stay out of the default log.
        Log::debug("Unable to find keycode for unichar '%C'(0x%x)", c, c);
        return;
    }
    std::uint8_t usage = hid::kUnknownUsage;
    if (match->keyCode < kKeyCodeTableSize) {
        usage = hid::keyCodeToUsage(match->keyCode);
    } else {
        Log::debug("Strange code of unichar '%C': 0x%x", c, match->keyCode);
    }
    const std::uint8_t modifiers = hid::modifiersFromLayoutCombination(static_cast<std::uint8_t>(match->combination));
    writeReport(hid::makeReport(wmodFromKeyCode(usage) ? modifiers : 0x00, usage));
    parts_.dispatch.sleep(kKeyHeld);
    // The modifiers stay down until the next character's press or the final release.
    writeReport(hid::makeReport(modifiers, hid::kNoUsage));
    parts_.dispatch.sleep(kAfterKey);
}

}  // namespace morvala
