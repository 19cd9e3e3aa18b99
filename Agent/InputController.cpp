#include "Agent/InputController.h"

#include "Foundation/Log.h"
#include "Foundation/MacKeyCodes.h"

namespace morvala {

namespace {
constexpr std::uint64_t kTypingBurstNanoseconds = 1'000'000'000;  // two releases closer than this start the indicator
constexpr std::uint64_t kTypingIndicatorHold = seconds(1.0);
}  // namespace

InputController::InputController(Parts parts) : parts_(parts), substitution_(parts.bundle) {}

InputController::~InputController() {
    if (notTypingTask_) parts_.dispatch.cancel(notTypingTask_);
    if (typingTask_) parts_.dispatch.cancel(typingTask_);
}

void InputController::awakeFromNib() {
    _lastKeyUP = 0;
    _pasting = false;
}

void InputController::setDevice(std::shared_ptr<Device> device) {
    device_.store(std::move(device));
    connectionChanged("device");
}
void InputController::setService(std::shared_ptr<bt::RemoteDevice> service) {
    service_.store(std::move(service));
    connectionChanged("service");
}
void InputController::setChannelCtl(std::shared_ptr<bt::L2CAPChannel> channel) {
    channelCtl_.store(std::move(channel));
    connectionChanged("channelCtl");
}
void InputController::setChannelInt(std::shared_ptr<bt::L2CAPChannel> channel) {
    channelInt_.store(std::move(channel));
    connectionChanged("channelInt");
}

std::string InputController::stringToPaste() const {
    std::lock_guard lock(stringToPasteMutex_);
    return stringToPaste_;
}

void InputController::setStringToPaste(std::string text) {
    std::lock_guard lock(stringToPasteMutex_);
    stringToPaste_ = std::move(text);
}

void InputController::processConsumerKey(const Event& event) {
    // The main queue empties the set when the connection ends; a change made meanwhile is not lost.
    hid::ConsumerKeys before = _consumerKeys, after;
    do {
        after = event.consumerKeyDown ? before.pressed(event.consumerUsage) : before.released(event.consumerUsage);
    } while (!_consumerKeys.compare_exchange_weak(before, after));
    if (!_bootProtocol) writeReport(after.report());
}

void InputController::processEvent(const Event& event) {
    InputViewAccess* view = window_ ? window_->contentView() : nullptr;
    if (_pasting) {
        if (event.type == Event::kKeyDown && event.keyCode == mac_key::kEscape) {
            parts_.dispatch.mainQueue().async([this] { cancelTyping(); });
            return;
        }
        Log::info("We're busy typing pasteboard. Try later.");
        return;
    }
    if (!channelInt()) return;

    hid::Report report;
    switch (event.type) {
        case Event::kKeyDown: {
            const std::uint8_t usage = hid::keyCodeToUsage(event.keyCode);
            _keycode = usage;
            report = hid::makeReport(wmodFromKeyCode(usage) ? _modifiers.load() : 0x00, usage);
            break;
        }
        case Event::kFlagsChanged:
            _modifiers = hid::modifiersFromEventFlags(event.modifierFlags);
            report = hid::makeReport(_modifiers, _keycode);
            break;
        case Event::kKeyUp:
            _keycode = 0;
            report = hid::makeReport(_modifiers, hid::kNoUsage);
            break;
        case Event::kSystemDefined:
            if (event.consumerUsage == 0) return;
            processConsumerKey(event);
            return;
        default: return;
    }
    writeReport(report);
    // After the report: the host hears the release first.
    if (event.type == Event::kKeyUp) keyReleased(view);

    if (_modifiers == 0) {
        const std::string pending = stringToPaste();
        if (!pending.empty()) {
            processString(pending);
            setStringToPaste({});
        }
    }
}

void InputController::keyReleased(InputViewAccess* view) {
    const std::uint64_t now = parts_.dispatch.now();
    const std::uint64_t last = _lastKeyUP;
    const bool started = last != 0 && !(view && view->typing()) && now - last < kTypingBurstNanoseconds;
    _lastKeyUP = now;
    // The main queue hears of a release only when the indicator starts or no hold runs: a hold
    // that runs out looks at the last release and waits on, so a burst of typing costs one task.
    if (!started && indicatorHoldArmed_.exchange(true)) return;
    parts_.dispatch.mainQueue().async([this, started] {
        if (started) {
            if (InputViewAccess* v = window_ ? window_->contentView() : nullptr) v->setTyping(true);
        }
        if (!notTypingTask_) notTypingTask_ = parts_.dispatch.after(kTypingIndicatorHold, [this] { indicatorHoldEnded(); });
    });
}

// The indicator stops one second after the last release.
void InputController::indicatorHoldEnded() {
    notTypingTask_ = 0;
    indicatorHoldArmed_ = false;
    const std::uint64_t since = parts_.dispatch.now() - _lastKeyUP;
    if (since < kTypingIndicatorHold) {
        // A release came meanwhile; one that came after the line above has armed its own hold.
        if (!indicatorHoldArmed_.exchange(true)) {
            notTypingTask_ = parts_.dispatch.after(kTypingIndicatorHold - since, [this] { indicatorHoldEnded(); });
        }
        return;
    }
    notTypingAnyMore();
}

void InputController::notTypingAnyMore() {
    InputViewAccess* view = window_ ? window_->contentView() : nullptr;
    if (view && view->typing()) view->setTyping(false);
}

void InputController::updatePastingState(bool pasting) {
    parts_.dispatch.mainQueue().async([this, pasting] {
        InputViewAccess* view = window_ ? window_->contentView() : nullptr;
        if (view && view->typing() != pasting) view->setTyping(pasting);
        _pasting = pasting;
    });
}

}  // namespace morvala
