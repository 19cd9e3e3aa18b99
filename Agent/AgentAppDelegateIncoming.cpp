// Channels that remote hosts open by themselves: adopted, offered to the user, or left alone.
#include "Agent/AgentAppDelegate.h"
#include "Agent/DeviceAlertController.h"
#include "Agent/IncomingChannelScreen.h"
#include "Agent/InputController.h"
#include "Common/Device.h"
#include "Common/DevicesController.h"
#include "Foundation/Log.h"
#include "Foundation/Utf16.h"

namespace morvala {

void AgentAppDelegate::bluetoothNotification(bt::UserNotification& registration, const std::shared_ptr<bt::L2CAPChannel>& channel) {
    const auto remote = channel->device();
    const bool control = channel->PSM() == bt::kPSMControl;
    Log::info("%s HID %s channel opened (%@)", channel->isIncoming() ? "Incoming" : "Outgoing",
              channel->PSM() == bt::kPSMInterrupt ? "Interrupt" : "Control", remote->addressString());
    if (!channel->isIncoming()) {
        Log::info("Ignoring outgoing: %@", remote->nameOrAddress());
        return;
    }
    if (!remote->isPaired()) {
        IncomingChannelScreen::logRefusal(IncomingChannelScreen::Refusal::NotPaired, remote->nameOrAddress(), remote->addressString());
        channel->closeChannel();
        return;
    }
    if (remote->deviceClassMajor() == IncomingChannelScreen::kMajorClassPeripheral) {
        Log::info("Ignoring peripheral: %@", remote->nameOrAddress());
        return;
    }
    const auto known = findDeviceByAddress(Value(remote->addressString()));
    if (!known && control) {
        bt::UserNotification* from = &registration;  // lives as long as the agent
        parts_.alert.displayWithL2CAPChannel(channel, [this, from, remote](const std::shared_ptr<bt::L2CAPChannel>& c, bool accepted,
                                                                           const std::string& type, const Value& hotkey) {
            incomingPromptClosed(*from, remote, c, accepted, type, hotkey);
        });
        return;
    }
    if (known && !parts_.input.device()) {
        parts_.input.setDevice(known);
        parts_.input.processIncommingConnection(channel);
        return;
    }
    if (known || parts_.input.device()) {
        parts_.input.processIncommingConnection(channel);
        return;
    }
    IncomingChannelScreen::logRefusal(IncomingChannelScreen::Refusal::NoDevice, remote->nameOrAddress(), remote->addressString());
    channel->closeChannel();
}

void AgentAppDelegate::rememberKnownAddresses() {
    std::vector<std::string> addresses;
    for (const auto& device : parts_.devicesController.devices()) addresses.push_back(device->address());
    screen_.setKnownAddresses(addresses);
}

void AgentAppDelegate::incomingPromptClosed(bt::UserNotification& registration, const std::shared_ptr<bt::RemoteDevice>& remote,
                                            const std::shared_ptr<bt::L2CAPChannel>& channel, bool accepted, const std::string& type,
                                            const Value& hotkey) {
    if (!accepted) {
        Log::info("Ignored incomming connection from '%@'", remote->nameOrAddress());
        return;
    }
    auto device = Device::device();
    // The name comes from the remote host as it likes: stored and shown, it must be text.
    device->setTitle(Utf16::printable(remote->nameOrAddress()));
    device->setAddress(remote->addressString());
    device->setType(type);
    Value combination = device->hotkey();
    for (const auto& [key, value] : hotkey.dictionaryValue()) combination.set(key, value);
    Log::info("Accepted incomming connection from '%@'", device->title());

    parts_.devicesController.addObject(device);
    rememberKnownAddresses();
    if (channel) {
        parts_.input.setDevice(device);
        bluetoothNotification(registration, channel);
    } else {
        Log::info("'%@' left before the prompt was answered; it connects when it comes back.", device->title());
    }
    updateHotkeys();
}

}  // namespace morvala
