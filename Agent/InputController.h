#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Agent/CharacterChords.h"
#include "Agent/CharacterSubstitution.h"
#include "Agent/HIDControl.h"
#include "Agent/HIDReport.h"
#include "Agent/InputWindowAccess.h"
#include "Agent/KeyLayoutSearch.h"
#include "Foundation/Observation.h"
#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"
#include "Platform/Event.h"
#include "Platform/HotKeys.h"
#include "Platform/InputSources.h"
#include "Platform/Pasteboard.h"

namespace morvala {

class Application;
class Bundle;
class Config;
class Device;
class Alerts;
class Metricore;
class Sound;
class UserNotifications;

// The window controller of the input window: owns the connection with one remote device and
// turns key events and text into reports on its interrupt channel.
class InputController : public Observable, public bt::ChannelDelegate {
public:
    // What the controller works with, for its whole life.
    struct Parts {
        Dispatch& dispatch;
        // The store: "altHotKeys" at each registration, the connection's switches and its record.
        Config& config;
        HotKeys& hotKeys;
        Pasteboard& pasteboard;
        InputSources& inputSources;
        // The agent's bundle, for UnicharMaps.plist.
        const Bundle& bundle;
        bt::Bluetooth& bluetooth;
        Application& application;
        Sound& sound;
        Metricore& metricore;
        // A connection that fails is told in a desktop notification, else in an alert.
        UserNotifications& userNotifications;
        Alerts& alerts;
    };

    explicit InputController(Parts parts);
    ~InputController() override;

    InputController(const InputController&) = delete;
    InputController& operator=(const InputController&) = delete;

    // "device" (the Device object) and "busy", for the input view.
    Value valueForKey(const std::string& key) const override;

    void setWindow(InputWindowAccess* window) { window_ = window; }
    InputWindowAccess* window() const { return window_; }
    // Loaded from the interface file: no key release seen yet, not pasting.
    void awakeFromNib();

    // Connection properties. Each is read and replaced atomically; a reader holds its own
    // reference, so clearing a property never destroys a channel under a writer.
    std::shared_ptr<Device> device() const { return device_.load(); }
    std::shared_ptr<bt::RemoteDevice> service() const { return service_.load(); }
    std::shared_ptr<bt::L2CAPChannel> channelCtl() const { return channelCtl_.load(); }
    std::shared_ptr<bt::L2CAPChannel> channelInt() const { return channelInt_.load(); }
    void setDevice(std::shared_ptr<Device> device);
    void setService(std::shared_ptr<bt::RemoteDevice> service);
    void setChannelCtl(std::shared_ptr<bt::L2CAPChannel> channel);
    void setChannelInt(std::shared_ptr<bt::L2CAPChannel> channel);

    // Whether a press of this usage carries the modifier byte.
    bool wmodFromKeyCode(std::uint8_t usage) const { return hid::usageCarriesModifiers(usage); }

    // One live key event; runs on the event-processor queue.
    void processEvent(const Event& event);
    // Ends the typing indicator; main queue.
    void notTypingAnyMore();

    std::string stringToPaste() const;
    void setStringToPaste(std::string text);

    // Starts typing a text; callable from any thread, returns at once.
    void processString(const std::string& text);
    // Sets the pasting flag and the typing indicator, later on the main queue.
    void updatePastingState(bool pasting);

    // Key state, for the text engine and for observers of the connection.
    std::uint8_t modifiers() const { return _modifiers; }
    std::uint8_t keycode() const { return _keycode; }
    bool pasting() const { return _pasting; }

    // Input hot keys and text typing.
    // First steps of connect and disconnect; main queue.
    void registerAltHotkeys();
    void unregisterAltHotkeys();
    std::vector<std::shared_ptr<HotKey>> registeredAltHotkeys() const { return *registeredAltHotkeys_.load(); }
    // The action of every alternative hot key; main queue.
    void performHotkey(const HotKey& hotKey);
    // Presses the layout-switch combination on the device after an input-source change; main queue.
    void sendLayoutChanged();
    // Stops the text being typed: all keys released at once, the rest dropped; main queue.
    void cancelTyping();

    // The connection.
    // Partly built or partly torn down: one of device and the channels is set, not all four.
    bool busy() const;
    // Opens the control and interrupt channels to `device` one second later.
    void connect();
    // Adopts a channel that the remote host of `device` opened.
    void processIncommingConnection(const std::shared_ptr<bt::L2CAPChannel>& channel);
    // One teardown step: interrupt channel, control channel, baseband link, then device.
    void disconnect();
    // The agent ends: the host gets every key up, and both channels close now, not only with
    // the process; no callback is waited for.
    void closeForTermination();

    void l2capChannelOpenComplete(bt::L2CAPChannel& channel, bt::Status status) override;
    void l2capChannelClosed(bt::L2CAPChannel& channel) override;
    void l2capChannelData(bt::L2CAPChannel& channel, const std::uint8_t* data, std::size_t length) override;
    void bluetoothConnectionClosed(bt::UserNotification& registration);
    void windowDidResignKey();

private:
    Dispatch& dispatch() { return parts_.dispatch; }
    // writeAsync of one report (keyboard or consumer) on the interrupt channel, if there is one.
    template <std::size_t N>
    void writeReport(const std::array<std::uint8_t, N>& report) {
        if (auto channel = channelInt()) channel->writeAsync(report.data(), static_cast<std::uint16_t>(N), nullptr);
    }
    // A media or system key: the consumer report, unless the host reads boot reports only.
    void processConsumerKey(const Event& event);
    void keyReleased(InputViewAccess* view);
    void indicatorHoldEnded();

    Parts parts_;
    InputWindowAccess* window_ = nullptr;

    std::atomic<std::shared_ptr<Device>> device_;
    std::atomic<std::shared_ptr<bt::RemoteDevice>> service_;
    std::atomic<std::shared_ptr<bt::L2CAPChannel>> channelCtl_;
    std::atomic<std::shared_ptr<bt::L2CAPChannel>> channelInt_;

    // Written whole by one queue at a time; atomics make that explicit.
    std::atomic<std::uint8_t> _keycode{0};
    std::atomic<std::uint8_t> _modifiers{0};
    std::atomic<std::uint64_t> _lastKeyUP{0};
    std::atomic<bool> _pasting{false};
    std::atomic<hid::ConsumerKeys> _consumerKeys{};
    // The host set the boot protocol, where report 2 would be read as a mouse; read by the event queue.
    std::atomic<bool> _bootProtocol{false};

    mutable std::mutex stringToPasteMutex_;
    std::string stringToPaste_;

    DelayedTaskId notTypingTask_ = 0;  // main queue only
    std::atomic<bool> indicatorHoldArmed_{false};  // a hold of the typing indicator runs or is on its way

    // Input hot keys and text typing.
    using HotKeyList = std::vector<std::shared_ptr<HotKey>>;
    void resumeQuietly();
    // The paste request: types the pasteboard's text, or keeps it until the modifiers are up.
    void typePasteboard();
    // Text typing: one step per chord press, release and character, each after its pause.
    // The reports of one chord: modifier byte, key usage, and the usage of a level key held with it.
    struct PressedChord {
        std::uint8_t modifiers;
        std::uint8_t usage;
        std::uint8_t levelUsage;
    };
    // The text being typed and how far it has come.
    struct TypingRun {
        std::u16string units;
        std::size_t next = 0;              // the first unit not yet looked up
        std::vector<PressedChord> chords;  // of the character being typed
        std::size_t chord = 0;
        std::size_t skipped = 0;  // characters, a surrogate pair counting as one
    };
    void startTyping(std::u16string units);
    void typeNextCharacter();
    void pressChord();
    void releaseChord();
    void endTyping();
    void finishTyping();
    void showTypingProgress();
    // The chords of the run's next character, which it consumes; none when it cannot be typed.
    std::vector<PressedChord> chordsForNextCharacter(TypingRun& run);
    // One UTF-16 unit in the current layout, after its substitution.
    std::vector<PressedChord> chordsForUnit(char16_t c);
    // A character beyond the first 64K through the Unicode entry, when the device allows it.
    std::vector<PressedChord> unicodeEntryFor(char32_t codePoint);
    bool unicodeEntryAllowed() const;
    std::vector<PressedChord> pressedChords(char16_t c, const std::vector<TypedChord>& chords);

    CharacterSubstitution substitution_;
    std::unique_ptr<TypingRun> typingRun_;    // main queue only
    std::deque<std::u16string> waitingTexts_;  // to type after the run; main queue only
    DelayedTaskId typingTask_ = 0;          // the run's next step; main queue only
    std::atomic<std::shared_ptr<const HotKeyList>> registeredAltHotkeys_{std::make_shared<const HotKeyList>()};

    // Connection.
    void connectionChanged(const char* key);
    void openChannels();
    void registerForDisconnect(bt::RemoteDevice& remote);
    // Clears `service` together with its link registration.
    void releaseService();
    bool configFlag(const char* key) const;
    // Tells the user why the connection to the device failed, after the teardown step.
    void tellConnectionFailed(const std::string& title, bt::Status status);

    std::shared_ptr<bt::UserNotification> linkRegistration_;  // the current connection's; main queue only
    DelayedTaskId openTask_ = 0;                               // the pending open of connect; main queue only
    // Both open completions of an outgoing connection can find it complete; it is announced once.
    bool _connectionAnnounced = false;  // main queue only
    hidp::ControlState _controlState;   // what the host set on the control channel; main queue only
};

}  // namespace morvala
