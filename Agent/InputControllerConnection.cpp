// The Bluetooth connection with one remote device: open or adopt the HID channels, answer the
// control channel, and take it all down one step per callback.
#include <cstdint>
#include <string_view>

#include "Agent/HIDControl.h"
#include "Agent/InputController.h"
#include "Agent/ConnectionFailure.h"
#include "Common/Config.h"
#include "Common/ConfigKeys.h"
#include "Common/Device.h"
#include "Foundation/Log.h"
#include "Platform/Alerts.h"
#include "Platform/Application.h"
#include "Platform/BluetoothAddress.h"
#include "Platform/Metricore.h"
#include "Platform/Sound.h"
#include "Platform/UserNotifications.h"

namespace morvala {

namespace {
constexpr std::uint64_t kOpenDelay = seconds(1.0);
constexpr const char* kSource = "Agent/Input";

std::uint32_t hex(bt::Status status) { return static_cast<std::uint32_t>(status); }
const char* channelKind(const bt::L2CAPChannel& channel) { return channel.PSM() == bt::kPSMInterrupt ? "Interrupt" : "Control"; }
}  // namespace

Value InputController::valueForKey(const std::string& key) const {
    if (key == "device") {
        auto current = device();
        return current ? Value(std::shared_ptr<ValueObject>(current)) : Value();
    }
    if (key == "busy") return Value(busy());
    return {};
}

// "busy" is derived from all four connection properties, so a change to any of them announces it,
// while "device" is announced only for its own change. Setters call this after the store, so an
// observer that reads back gets the new value.
void InputController::connectionChanged(const char* key) {
    if (std::string_view(key) == "device" && hasObservers("device")) didChangeValueForKey("device");
    if (hasObservers("busy")) didChangeValueForKey("busy");
}

// With only the device set, any is true and all is false, so the result is true; with all four
// set, or none, it is false. A service alone does not count as busy, but a connection without one
// is not complete either.
bool InputController::busy() const {
    const bool device = this->device() != nullptr;
    const bool ctl = channelCtl() != nullptr;
    const bool interrupt = channelInt() != nullptr;
    const bool any = device || ctl || interrupt;
    const bool all = device && ctl && interrupt && service() != nullptr;
    return any && !all;
}

bool InputController::configFlag(const char* key) const { return parts_.config.valueForKey(key).boolValue(); }

void InputController::registerForDisconnect(bt::RemoteDevice& remote) {
    // A registration for a link that never came up never fires by itself; left in place, that
    // host's next drop would end whatever connection runs then.
    if (linkRegistration_) linkRegistration_->unregister();
    linkRegistration_ = remote.registerForDisconnectNotification([this](bt::UserNotification& registration, bt::RemoteDevice&) {
        bluetoothConnectionClosed(registration);
    });
}

void InputController::releaseService() {
    // Its registration would otherwise outlive it and end whatever connection runs when that
    // host's link next drops.
    if (linkRegistration_) linkRegistration_->unregister();
    linkRegistration_.reset();
    setService(nullptr);
}

// Needs the device property set beforehand. Stores the service and then only schedules the open,
// so the caller returns with the connection still busy; openChannels() does the rest after the
// delay.
void InputController::connect() {
    registerAltHotkeys();
    const auto device = this->device();
    Log::info("Connecting to '%@' ('%@')", device ? device->title() : "(null)", device ? device->address() : "(null)");
    if (device) parts_.config.setValue(Value(device->address()), keys::kLastConnectedDevice);
    MORVALA_ASSERT(device, "self.device != nil", kSource);

    // The local device reference matters on this path: disconnect() may clear the property, and
    // the title is still needed for the message afterwards.
    auto remote = parts_.bluetooth.deviceWithAddressString(device->address());
    if (!remote) {
        Log::info("Cannot connect to '%@': '%@' is not a Bluetooth address", device->title(), device->address());
        disconnect();
        tellConnectionFailed(device->title(), bt::kIOReturnBadArgument);
        return;
    }
    setService(remote);
    if (remote->isConnected()) {
        Log::info("Closing previously connected device");
        remote->closeConnection();
    }
    parts_.application.activateIgnoringOtherApps(true);
    // A connect that follows a quick teardown must not leave the earlier open to run as well.
    dispatch().cancel(openTask_);
    // The id is zeroed before the open runs, so that a later disconnect() does not try to cancel a
    // task that has already fired.
    openTask_ = dispatch().after(kOpenDelay, [this] {
        openTask_ = 0;
        openChannels();
    });
}

// Reads service and device again because a disconnect() during the delay may have cleared them.
// The link is watched before the channels open, so a drop in between is noticed. The channels go
// into the properties only when both have opened.
void InputController::openChannels() {
    const auto remote = service();
    const auto device = this->device();
    if (!remote || !device) return;  // torn down while waiting
    registerForDisconnect(*remote);

    std::shared_ptr<bt::L2CAPChannel> ctl, interrupt;
    bt::Status status = remote->openL2CAPChannelSync(ctl, bt::kPSMControl, this);
    // Tried only if the control channel opened, so status holds the first failure and the error
    // path reports that one.
    if (status == bt::kSuccess) status = remote->openL2CAPChannelSync(interrupt, bt::kPSMInterrupt, this);
    if (status == bt::kSuccess) {
        setChannelInt(interrupt);
        setChannelCtl(ctl);
        if (configFlag(keys::kUseMetricore)) parts_.metricore.sendEvent("connect", device->type());
        return;
    }
    Log::info("Failed to connect to %@ (0x%x)", device->title(), hex(status));
    // The new channels are not in the properties yet, so disconnect() could not find them; if
    // control opened and interrupt failed, ctl is closed here. Releasing the service first lets
    // disconnect() skip the link step and, with no channel stored, go straight to clearing the
    // device.
    if (ctl) ctl->closeChannel();
    if (interrupt) interrupt->closeChannel();
    remote->closeConnection();
    releaseService();
    disconnect();
    tellConnectionFailed(device->title(), status);
}

// The sentence is built before queueing and captured by value, since title is only a reference
// that may be gone when the task runs.
void InputController::tellConnectionFailed(const std::string& title, bt::Status status) {
    // Later on the main queue: an alert's own loop must not run inside a teardown step.
    dispatch().mainQueue().async([this, sentence = connectionFailureSentence(title, status)] {
        if (parts_.userNotifications.deliverNotification(kConnectionFailedTitle, sentence)) return;
        parts_.alerts.runModal({kConnectionFailedTitle, sentence, {"OK"}, AlertStyle::Warning});
    });
}

void InputController::processIncommingConnection(const std::shared_ptr<bt::L2CAPChannel>& channel) {
    Log::info("Got Incomming Connection: %d", channel->PSM());
    const auto device = this->device();
    MORVALA_ASSERT(device, "self.device != nil", kSource);

    const auto remote = channel->device();
    if (!bt::sameAddress(remote->addressString(), device->address())) {
        // Only the connected device's host may type into this connection.
        Log::info("Closing channel from '%@' (%@): it is not the connected device.", remote->nameOrAddress(), remote->addressString());
        channel->closeChannel();
        return;
    }
    const bool interrupt = channel->PSM() == bt::kPSMInterrupt;
    if (interrupt ? channelInt() != nullptr : channelCtl() != nullptr) {
        Log::info("We already have %@ channel connection. Closing incomming from '%@'.", interrupt ? "Interrup" : "Control",
                  remote->nameOrAddress());
        channel->closeChannel();
        return;
    }
    if (!service()) {
        setService(remote);
        registerForDisconnect(*remote);
        parts_.config.setValue(Value(device->address()), keys::kLastConnectedDevice);
    }
    if (interrupt) setChannelInt(channel);
    else setChannelCtl(channel);
    channel->setDelegate(this);
    parts_.application.activateIgnoringOtherApps(true);
}

void InputController::l2capChannelOpenComplete(bt::L2CAPChannel& channel, bt::Status status) {
    Log::info("%s open of HID %s channel (%@)", status == bt::kSuccess ? "Completed" : "Failed to", channelKind(channel),
              channel.device()->addressString());
    if (status != bt::kSuccess) {
        Log::info("Connection establishment failed with 0x%x", hex(status));
        disconnect();
        return;
    }
    // Each channel reports its own completion. One that arrives while part of the connection is
    // still unset stops here, and the flag stops a second announcement until disconnect() has
    // reset it.
    if (busy() || _connectionAnnounced) return;
    _connectionAnnounced = true;
    Log::info("Connection establishment complete successfully");
    if (!window() || !window()->isKeyWindow()) {
        Log::info("Window is not key any more. Disconnecting...");
        // Queued, so that the teardown does not start inside the channel's open callback.
        dispatch().mainQueue().async([this] { disconnect(); });
    }
    if (configFlag(keys::kEnableSoundEffects)) parts_.sound.play("Click.wav");
}

// Answers one message of the host on the control channel. The current keyboard and consumer
// reports are passed along so that the answer can draw on the keys held now.
void InputController::l2capChannelData(bt::L2CAPChannel& channel, const std::uint8_t* data, std::size_t length) {
    const auto ctl = channelCtl();
    if (ctl.get() != &channel) return;  // output reports (the LEDs) on the interrupt channel are ignored
    const hid::ConsumerKeys consumerKeys = _consumerKeys;
    const auto answer =
        hidp::answerControlMessage(data, length, _controlState, hid::makeReport(_modifiers, _keycode), consumerKeys.report());
    // Copied after the call, which may have changed the protocol. The event queue reads this
    // atomic because _controlState belongs to the main queue.
    _bootProtocol = _controlState.protocol == hidp::kProtocolBoot;
    // The reply goes out synchronously and before the unplug check, since disconnect() may begin
    // closing the channels.
    if (!answer.reply.empty()) ctl->writeSync(answer.reply.data(), static_cast<std::uint16_t>(answer.reply.size()));
    if (answer.unplug) {
        Log::info("'%@' unplugged the virtual cable, disconnecting.", ctl->device()->nameOrAddress());
        disconnect();
    }
}

// Takes the first step that still applies and returns; the callback of that step calls it again.
// With everything open, the first call closes the interrupt channel, l2capChannelClosed() clears
// it and calls back, the second call closes the control channel, the third closes the link, and
// after bluetoothConnectionClosed() the fourth clears the device and the remaining state. The
// order follows from the tests, so a new step has to return in the same way.
void InputController::disconnect() {
    unregisterAltHotkeys();
    if (const auto interrupt = channelInt()) {
        Log::info("Closing INT channel.");
        // A volume key held now would go on turning the host's volume after the connection.
        const hid::ConsumerKeys held = _consumerKeys.exchange({});
        if (!held.empty() && !_bootProtocol) writeReport(hid::kConsumerReleasedReport);
        interrupt->closeChannel();
        const auto device = this->device();
        if (device && configFlag(keys::kUseMetricore)) parts_.metricore.sendEvent("disconnect", device->type());
        return;
    }
    if (const auto ctl = channelCtl()) {
        Log::info("Closing CTL channel.");
        ctl->closeChannel();
        return;
    }
    if (auto remote = service()) {
        Log::info("Closing Device connection.");
        // A link that is down already sends no notification, nor does one that no registration
        // watches yet (within the second before the channels open); nothing else would end the
        // connection, and the pending open would bring it back.
        if (!remote->isConnected() || !linkRegistration_) {
            // The task holds its own reference, so the remote outlives releaseService(). With the
            // service cleared, the nested disconnect() goes straight to the final reset.
            if (remote->isConnected()) dispatch().backgroundQueue().async([remote] { remote->closeConnection(); });
            releaseService();
            disconnect();
            return;
        }
        // closeConnection blocks until the link is down; its notification continues the chain.
        dispatch().backgroundQueue().async([remote] { remote->closeConnection(); });
        return;
    }
    // Reached only when no channel and no service is left; running it again changes nothing
    // further. _bootProtocol mirrors _controlState, so the two are reset together, and clearing
    // _connectionAnnounced lets the next connection be announced.
    dispatch().cancel(openTask_);
    openTask_ = 0;
    setDevice(nullptr);
    _modifiers = 0;
    _consumerKeys = hid::ConsumerKeys{};
    _bootProtocol = false;
    _connectionAnnounced = false;
    _controlState = {};
}

// Unlike disconnect(), it closes both channels in one call and leaves the properties set. The
// release is written synchronously so that it is sent before the close.
void InputController::closeForTermination() {
    if (const auto interrupt = channelInt()) {
        interrupt->writeSync(hid::kAllReleasedReport.data(), static_cast<std::uint16_t>(hid::kAllReleasedReport.size()));
        Log::info("Closing INT channel.");
        interrupt->closeChannel();
    }
    if (const auto ctl = channelCtl()) {
        Log::info("Closing CTL channel.");
        ctl->closeChannel();
    }
}

// Continues the chain that disconnect() began, and also starts it when the host closes a channel
// itself: losing the interrupt channel leads to closing control, then the link. The delegate is
// removed first, so the dropped channel no longer calls this controller.
void InputController::l2capChannelClosed(bt::L2CAPChannel& channel) {
    // Hold the channel while its property is cleared: this callback runs on it.
    if (const auto interrupt = channelInt(); interrupt.get() == &channel) {
        Log::info("HID Interrupt channel closed");
        interrupt->setDelegate(nullptr);
        setChannelInt(nullptr);
    } else if (const auto ctl = channelCtl(); ctl.get() == &channel) {
        Log::info("HID Control channel closed");
        ctl->setDelegate(nullptr);
        setChannelCtl(nullptr);
    } else {
        Log::info("Unknown channel closed");
    }
    disconnect();
}

void InputController::bluetoothConnectionClosed(bt::UserNotification& registration) {
    Log::info("Device connection closed.");
    registration.unregister();
    // Only the registration held now is dropped; a different one leaves the member alone. The
    // reset may release the last reference to the object, so registration is not used after this
    // line.
    if (&registration == linkRegistration_.get()) linkRegistration_.reset();
    setService(nullptr);
    disconnect();
}

// A window that is already hidden is ignored. Otherwise the first teardown step is taken before
// this returns, and the rest follows from the callbacks.
void InputController::windowDidResignKey() {
    if (!window() || !window()->isVisible()) return;
    Log::info("Window resigned key status. Hiding window and shutting down in a second...");
    disconnect();
}

}  // namespace morvala
