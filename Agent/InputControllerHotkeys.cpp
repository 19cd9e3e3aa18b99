// The alternative hot keys of a connection that the agent opened, and the layout switch.
#include "Agent/InputController.h"
#include "Common/Config.h"
#include "Common/ConfigKeys.h"
#include "Foundation/Log.h"

namespace morvala {

namespace {
}  // namespace

void InputController::registerAltHotkeys() {
    auto registered = std::make_shared<HotKeyList>();
    registeredAltHotkeys_.store(std::make_shared<const HotKeyList>());
    const Value entries = parts_.config.valueForKey(keys::kAltHotKeys);
    for (const Value& entry : entries.arrayValue()) {
        if (!entry.contains(keys::kHotKeyData)) continue;
        Log::info("Trying to register hotkey %@", entry);
        std::shared_ptr<HotKey> hotKey;
        try {
            hotKey = parts_.hotKeys.makeHotKey(entry[keys::kHotKeyAction].stringValue(), entry[keys::kHotKeyDictionary],
                                          [this](const HotKey& key) { performHotkey(key); });
        } catch (...) {
            // The service's exceptions are ignored whatever they are; a refused entry is skipped below.
        }
        Log::info("Hotkey %@ has been registered!!!", entry[keys::kHotKeyTitle]);
        if (!hotKey) continue;
        bool paused = false;
        try {
            parts_.hotKeys.pause();
            paused = true;
            parts_.hotKeys.registerHotKey(hotKey);
            paused = false;
            parts_.hotKeys.resume();
            registered->push_back(std::move(hotKey));
        } catch (...) {
            // A refused combination is skipped; the center must not stay paused because of it.
            if (paused) resumeQuietly();
        }
    }
    registeredAltHotkeys_.store(std::move(registered));
}

void InputController::unregisterAltHotkeys() {
    const auto registered = registeredAltHotkeys_.exchange(std::make_shared<const HotKeyList>());
    for (const auto& hotKey : *registered) {
        bool paused = false;
        try {
            parts_.hotKeys.pause();
            paused = true;
            parts_.hotKeys.unregisterHotKey(hotKey);
            paused = false;
            parts_.hotKeys.resume();
        } catch (...) {
            if (paused) resumeQuietly();
        }
    }
}

void InputController::resumeQuietly() {
    try {
        parts_.hotKeys.resume();
    } catch (...) {
    }
}

void InputController::performHotkey(const HotKey& hotKey) {
    if (!device()) {
        Log::info("Wont perform hotkey operation, because there is no device connection");
        return;
    }
    if (hotKey.identifier() == keys::kPasteHotkey) typePasteboard();
}

void InputController::sendLayoutChanged() {
    if (!channelInt()) return;
    Log::info("Sending layout update");
    // The key state is left alone: the next live report restores whatever is really held.
    writeReport(hid::kLayoutSwitchReport);
    writeReport(hid::kAllReleasedReport);
}

}  // namespace morvala
