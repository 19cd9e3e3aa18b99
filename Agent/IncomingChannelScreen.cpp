#include "Agent/IncomingChannelScreen.h"

#include <algorithm>
#include <cctype>

#include "Agent/InputController.h"
#include "Foundation/Log.h"
#include "Foundation/Utf16.h"

namespace morvala {

namespace {

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

void IncomingChannelScreen::setKnownAddresses(const std::vector<std::string>& addresses) {
    std::vector<std::string> lowered;
    lowered.reserve(addresses.size());
    for (const auto& address : addresses) lowered.push_back(lowercase(address));
    known_.store(std::make_shared<const std::vector<std::string>>(std::move(lowered)));
}

bool IncomingChannelScreen::knows(const std::string& address) const {
    const auto known = known_.load();
    return std::find(known->begin(), known->end(), lowercase(address)) != known->end();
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
