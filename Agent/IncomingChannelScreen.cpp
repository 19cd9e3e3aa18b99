#include "Agent/IncomingChannelScreen.h"

#include <algorithm>

#include "Agent/InputController.h"
#include "Foundation/Log.h"
#include "Foundation/Utf16.h"
#include "Platform/BluetoothAddress.h"

namespace morvala {

void IncomingChannelScreen::setKnownAddresses(std::vector<std::string> addresses) {
    known_.store(std::make_shared<const std::vector<std::string>>(std::move(addresses)));
}

bool IncomingChannelScreen::knows(const std::string& address) const {
    const auto known = known_.load();
    return std::any_of(known->begin(), known->end(), [&](const std::string& k) { return bt::sameAddress(k, address); });
}

IncomingChannelScreen::Refusal IncomingChannelScreen::refusalOf(const bt::ArrivingChannel& channel) const {
    if (!channel.paired) return Refusal::NotPaired;
    // A peripheral's channels are left alone, whatever it opens.
    if (channel.deviceClassMajor == kMajorClassPeripheral) return Refusal::None;
    if (channel.psm == bt::kPSMInterrupt && !knows(channel.address) && !input_.device()) return Refusal::NoDevice;
    return Refusal::None;
}

bool IncomingChannelScreen::refuses(const bt::ArrivingChannel& channel) const {
    const Refusal refusal = refusalOf(channel);
    if (refusal == Refusal::None) return false;
    Log::info("%s HID %s channel opened (%@)", "Incoming", channel.psm == bt::kPSMInterrupt ? "Interrupt" : "Control", channel.address);
    logRefusal(refusal, channel.name, channel.address);
    return true;
}

void IncomingChannelScreen::logRefusal(Refusal refusal, const std::string& name, const std::string& address) {
    switch (refusal) {
        case Refusal::None: return;
        case Refusal::NotPaired:
            // A host that is not bonded got its link without the user: "just works" pairing, or
            // none at all. Only a paired host may type into this keyboard's channels.
            Log::info("Closing channel from '%@' (%@): it is not paired with this computer.", Utf16::printable(name), address);
            return;
        case Refusal::NoDevice:
            // Nothing would ever read it: left open, its packets would pile up until the host gives up.
            Log::info("Strange case: no device");
            return;
    }
}

}  // namespace morvala
