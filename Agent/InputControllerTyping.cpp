// The text typing engine: pasteboard text becomes key presses of the current layout.
#include "Agent/InputController.h"
#include "Common/Device.h"
#include "Foundation/Log.h"
#include "Foundation/MacKeyCodes.h"
#include "Foundation/Utf16.h"

namespace morvala {

namespace {
constexpr std::size_t kPasteLimit = 1024;  // UTF-16 units
constexpr std::uint64_t kBeforeTyping = milliseconds(300);
constexpr std::uint64_t kKeyHeld = milliseconds(10);
constexpr std::uint64_t kAfterKey = milliseconds(30);
constexpr std::uint64_t kBeforeRelease = milliseconds(100);
constexpr std::uint16_t kKeyCodeTableSize = 128;
// A text that takes more than about two seconds shows how far it has come.
constexpr std::size_t kProgressFrom = 50;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

void InputController::typePasteboard() {
    const std::optional<std::string> text = parts_.pasteboard.firstText();
    if (!text) return;
    if (Utf16::length(*text) > kPasteLimit) {
        if (InputViewAccess* view = window_ ? window_->contentView() : nullptr)
            view->setError("The clipboard holds more than 1024 characters");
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
    // The text is typed as a chain of main-queue steps with the pauses between them, so that the
    // main queue stays free for the window and Escape can stop the text.
    parts_.dispatch.mainQueue().async([this, units = Utf16::fromUtf8(text)] {
        // A text requested while another one is typed follows it, as its own text.
        if (typingRun_) {
            waitingTexts_.push_back(units);
            return;
        }
        startTyping(units);
    });
}

void InputController::startTyping(std::u16string units) {
    typingRun_ = std::make_unique<TypingRun>();
    typingRun_->units = std::move(units);
    typingTask_ = parts_.dispatch.after(kBeforeTyping, [this] { typeNextCharacter(); });
}

void InputController::typeNextCharacter() {
    TypingRun& run = *typingRun_;
    showTypingProgress();
    while (run.next < run.units.size()) {
        run.chords = chordsForNextCharacter(run);
        if (run.chords.empty()) continue;
        run.chord = 0;
        pressChord();
        return;
    }
    typingTask_ = parts_.dispatch.after(kBeforeRelease, [this] { endTyping(); });
}

void InputController::pressChord() {
    const PressedChord& chord = typingRun_->chords[typingRun_->chord];
    const std::uint8_t pressed = wmodFromKeyCode(chord.usage) ? chord.modifiers : 0x00;
    // A level key goes down first and stays down with the key, as on a keyboard.
    if (chord.levelUsage != hid::kNoUsage) writeReport(hid::makeReport(pressed, chord.levelUsage));
    writeReport(hid::makeReport(pressed, chord.levelUsage != hid::kNoUsage ? chord.levelUsage : chord.usage,
                                chord.levelUsage != hid::kNoUsage ? chord.usage : hid::kNoUsage));
    typingTask_ = parts_.dispatch.after(kKeyHeld, [this] { releaseChord(); });
}

void InputController::releaseChord() {
    TypingRun& run = *typingRun_;
    // The modifiers stay down until the next chord's press or the final release.
    writeReport(hid::makeReport(run.chords[run.chord].modifiers, hid::kNoUsage));
    const bool more = ++run.chord < run.chords.size();
    typingTask_ = parts_.dispatch.after(kAfterKey, [this, more] { more ? pressChord() : typeNextCharacter(); });
}

void InputController::endTyping() {
    const std::size_t skipped = typingRun_->skipped;
    finishTyping();
    if (skipped == 0) return;
    if (InputViewAccess* view = window_ ? window_->contentView() : nullptr) {
        char text[80];
        std::snprintf(text, sizeof text, "%zu character%s could not be typed in this layout", skipped, skipped == 1 ? "" : "s");
        view->setError(text);
    }
}

void InputController::cancelTyping() {
    if (!typingRun_) return;
    parts_.dispatch.cancel(typingTask_);
    const TypingRun& run = *typingRun_;
    Log::info("Typing stopped with Escape: %zu of %zu characters not typed", run.units.size() - run.next, run.units.size());
    waitingTexts_.clear();
    finishTyping();
}

void InputController::finishTyping() {
    typingTask_ = 0;
    _modifiers = 0;
    _keycode = 0;
    writeReport(hid::kAllReleasedReport);
    const bool showedProgress = typingRun_->units.size() > kProgressFrom;
    typingRun_.reset();
    if (InputViewAccess* view = window_ ? window_->contentView() : nullptr; view && showedProgress) view->setProgress({});
    updatePastingState(false);
    if (waitingTexts_.empty()) return;
    updatePastingState(true);
    startTyping(std::move(waitingTexts_.front()));
    waitingTexts_.pop_front();
}

void InputController::showTypingProgress() {
    const TypingRun& run = *typingRun_;
    if (run.units.size() <= kProgressFrom) return;
    InputViewAccess* view = window_ ? window_->contentView() : nullptr;
    if (!view) return;
    char text[96];
    std::snprintf(text, sizeof text, "Typing %zu of %zu characters, Escape stops", run.next, run.units.size());
    view->setProgress(text);
}

std::vector<InputController::PressedChord> InputController::chordsForNextCharacter(TypingRun& run) {
    const std::size_t at = run.next;
    const char16_t c = run.units[at];
    ++run.next;
    // CR LF is one line end: one Return.
    if (c == u'\n' && at > 0 && run.units[at - 1] == u'\r') return {};
    // A pair is one character only to the Unicode entry; otherwise each half is looked up alone.
    const bool pair = isHighSurrogate(c) && run.next < run.units.size() && isLowSurrogate(run.units[run.next]) &&
                      unicodeEntryAllowed();
    std::vector<PressedChord> chords;
    if (pair) {
        const char32_t codePoint = 0x10000 + ((c - 0xD800) << 10) + (run.units[run.next] - 0xDC00);
        ++run.next;
        chords = unicodeEntryFor(codePoint);
    } else {
        chords = chordsForUnit(c);
    }
    // The second half of a pair whose first half was skipped too is the same character.
    const bool secondHalf = isLowSurrogate(c) && at > 0 && isHighSurrogate(run.units[at - 1]);
    if (chords.empty() && !secondHalf) ++run.skipped;
    return chords;
}

std::vector<InputController::PressedChord> InputController::chordsForUnit(char16_t c) {
    const std::shared_ptr<InputSource> source = parts_.inputSources.copyCurrentKeyboardInputSource();
    std::vector<TypedChord> chords;
    if (!source) {
        Log::info("Unable to get current keyboard input source");
    } else if (const std::optional<KeyLayoutBytes> data = source->unicodeKeyLayoutData(); !data || data->length == 0) {
        Log::info("Unable to get Unicode layout data from current keyboard input source");
    } else {
        const std::vector<std::string> languages = source->languages();
        char16_t target =
            substitution_.substitute(c, languages.empty() ? std::nullopt : std::optional<std::string>(languages.front()));
        if (!data->bytes) {
            Log::info("Bad arguments");
        } else {
            const std::vector<LevelKeyLayout> levelKeys = source->levelKeyLayouts();
            // The right single quote becomes a grave accent where the grave types as itself;
            // elsewhere the grave is a dead key, and the plain apostrophe is the closer match.
            if (c == u'\u2019' && target == u'`' && !typesInOneChord(*data, levelKeys, target)) {
                Log::debug("common: '%C' (0x%x) -> '%C' (0x%x)", target, target, u'\'', u'\'');
                target = u'\'';
            }
            chords = chordsForCharacter(*data, levelKeys, target);
            if (chords.empty() && unicodeEntryAllowed()) chords = unicodeEntryChords(*data, levelKeys, target);
        }
    }
    if (chords.empty()) {
        // Typed text may be a password: its characters stay out of the default log.
        Log::debug("Unable to find keycode for unichar '%C'(0x%x)", c, c);
    }
    return pressedChords(c, chords);
}

std::vector<InputController::PressedChord> InputController::unicodeEntryFor(char32_t codePoint) {
    const std::shared_ptr<InputSource> source = parts_.inputSources.copyCurrentKeyboardInputSource();
    const std::optional<KeyLayoutBytes> data = source ? source->unicodeKeyLayoutData() : std::nullopt;
    std::vector<TypedChord> chords;
    if (data && data->bytes) chords = unicodeEntryChords(*data, source->levelKeyLayouts(), codePoint);
    if (chords.empty()) Log::debug("Unable to type U+%X in this layout", static_cast<unsigned>(codePoint));
    return pressedChords(0xFFFD, chords);
}

bool InputController::unicodeEntryAllowed() const {
    const std::shared_ptr<Device> device = this->device();
    return device && device->unicodeEntry();
}

std::vector<InputController::PressedChord> InputController::pressedChords(char16_t c, const std::vector<TypedChord>& chords) {
    std::vector<PressedChord> out;
    for (const TypedChord& chord : chords) {
        std::uint8_t usage = hid::kUnknownUsage;
        if (chord.key.keyCode < kKeyCodeTableSize) {
            usage = hid::keyCodeToUsage(chord.key.keyCode);
        } else {
            Log::debug("Strange code of unichar '%C': 0x%x", c, chord.key.keyCode);
        }
        const std::uint8_t modifiers = hid::modifiersFromLayoutCombination(static_cast<std::uint8_t>(chord.key.combination));
        const std::uint8_t level = chord.levelKey ? hid::keyCodeToUsage(*chord.levelKey) : hid::kNoUsage;
        out.push_back({modifiers, usage, level});
    }
    return out;
}

}  // namespace morvala
