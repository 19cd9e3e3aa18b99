/*
 * Runs one prompt from showing the window to handing over the user's answer. Accepting and
 * ignoring only record the result and close the window; windowWillClose then passes the answer to
 * the callback, so a window closed in another way reports "not accepted". Losing the focus starts
 * a two-second timer that closes the window, and regaining it cancels that timer. The flag
 * willHide_ covers both the wait for the timer and the closing itself.
 */
#include "Agent/DeviceAlertController.h"

#include <algorithm>
#include <cctype>

#include "Agent/DeviceAlertWindow.h"
#include "Agent/DeviceClass.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "Platform/Bundle.h"

namespace morvala {

namespace {
constexpr std::uint64_t kCloseWhenInactive = seconds(2.0);

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7F have where char is signed.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
}  // namespace

DeviceAlertController::DeviceAlertController(Dispatch& dispatch, const Bundle& bundle) : dispatch_(dispatch), bundle_(bundle) {}

// The timer's task captures this, so it must not run once the controller is gone.
DeviceAlertController::~DeviceAlertController() { dispatch_.cancel(closeTimer_); }

void DeviceAlertController::windowDidLoad() {
    // A missing or unreadable list leaves the prompt without types; every name is "undefined".
    deviceTypes_ = Value::array();
    if (auto bytes = bundle_.contentsOfResource("DeviceTypes", "plist")) {
        Value types = PropertyList::decode(*bytes).value;
        if (types.isArray()) deviceTypes_ = types.copy();
    }
    hotkey_ = Value::dictionary();
    if (window_) window_->prepare();
}

void DeviceAlertController::reset() {
    if (window_) window_->clearRecorder();
    // Emptied in place, not replaced, so that the recorder keeps sharing the same dictionary.
    hotkey_.mutableDictionary().clear();
    result_ = false;
    channel_.reset();
    remote_.reset();
    callback_ = nullptr;
}

void DeviceAlertController::displayWithL2CAPChannel(std::shared_ptr<bt::L2CAPChannel> channel, Callback callback) {
    reset();
    // The device is held strongly and the channel weakly, so the name can still be read after the
    // channel has gone.
    remote_ = channel->device();
    channel_ = channel;
    callback_ = std::move(callback);
    if (window_) window_->show();
}

void DeviceAlertController::doAccept() {
    result_ = true;
    if (window_) window_->close();
}

void DeviceAlertController::doIgnore() {
    result_ = false;
    if (window_) window_->close();
}

void DeviceAlertController::windowWillClose() {
    // Set first, so that a loss of focus caused by the closing does not start a timer in
    // windowDidResignKey.
    willHide_ = true;
    if (callback_) {
        // Taken out first: a completion that shows the prompt again must not free itself.
        Callback callback = std::move(callback_);
        const std::string name = remote_ ? remote_->nameOrAddress() : std::string();
        // The hot key is copied because reset() clears the shared dictionary in place, which would
        // empty the receiver's value as well.
        callback(channel_.lock(), result_, typeOfDeviceFromTitle(name), hotkey_.copy());
    }
    reset();
}

void DeviceAlertController::windowDidResignKey() {
    if (willHide_) return;
    Log::info("Will close window in two seconds");
    willHide_ = true;
    closeTimer_ = dispatch_.after(kCloseWhenInactive, [this] {
        closeTimer_ = 0;
        if (!willHide_) return;
        Log::info("Closing window by timeout");
        if (window_) window_->close();
        // close() runs windowWillClose, which sets the flag again, so it is cleared only
        // afterwards; otherwise the next loss of focus would be ignored.
        willHide_ = false;
    });
}

void DeviceAlertController::windowDidBecomeKey() {
    if (!willHide_) return;
    Log::info("Canceled closing of window by timeout");
    willHide_ = false;
    // A later loss of focus starts its own two seconds.
    dispatch_.cancel(closeTimer_);
    closeTimer_ = 0;
}

std::string DeviceAlertController::pictureTypeOfHost() const {
    if (!remote_) return "undefined";
    const std::string named = typeOfDeviceFromTitle(remote_->nameOrAddress());
    if (named != "undefined") return named;
    const std::string byClass = deviceTypeOfClass(remote_->classOfDevice());
    // An empty answer from the class becomes "undefined", which is what named holds at this point.
    return byClass.empty() ? named : byClass;
}

// Keys match anywhere in the name, so the order of the list decides: if an entry with the key "tv"
// comes before one with "phone", the name "TV phone" gets the type of the first.
std::string DeviceAlertController::typeOfDeviceFromTitle(const std::string& name) const {
    const std::string haystack = lowercased(name);
    for (const Value& entry : deviceTypes_.arrayValue()) {
        const Value keys = entry["keys"];
        if (!keys.isArray()) continue;
        for (const Value& key : keys.arrayValue()) {
            const std::string needle = lowercased(key.stringValue());
            // An empty key must be skipped, since find() reports an empty string as found in every
            // name.
            if (!needle.empty() && haystack.find(needle) != std::string::npos) return entry["type"].stringValue();
        }
    }
    return "undefined";
}

}  // namespace morvala
