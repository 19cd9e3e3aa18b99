#include "Platform/Sim/SimBluetooth.h"

#include <algorithm>

#include "Platform/BluetoothAddress.h"

namespace morvala::sim {

namespace {

// A registration that calls back until it is unregistered.
template <class Callback>
class CallbackRegistration : public bt::UserNotification {
public:
    explicit CallbackRegistration(Callback callback) : callback_(std::move(callback)) {}
    // Clears a flag and leaves the registration in its owner's list, so a callback may unregister
    // itself while it is running.
    void unregister() override { active_ = false; }
    bool active() const { return active_; }
    const Callback& callback() const { return callback_; }

private:
    Callback callback_;
    bool active_ = true;
};

}  // namespace

class SimRemoteHost::Registration final : public CallbackRegistration<DisconnectCallback> {
    using CallbackRegistration::CallbackRegistration;
};

class SimBluetooth::ChannelRegistration final : public CallbackRegistration<ChannelOpenCallback> {
public:
    ChannelRegistration(ChannelOpenCallback callback, std::uint16_t psm) : CallbackRegistration(std::move(callback)), psm_(psm) {}
    std::uint16_t psm() const { return psm_; }

private:
    std::uint16_t psm_;
};

// SimChannel

SimChannel::SimChannel(SimRemoteHost& host, std::uint16_t psm, bool incoming)
    : host_(host), psm_(psm), incoming_(incoming), openCompletePending_(incoming) {}

void SimChannel::setDelegate(bt::ChannelDelegate* delegate) {
    delegate_ = delegate;
    if (!delegate) return;
    if (openCompletePending_) {
        // Cleared first so that a later delegate gets no second completion. The status is looked
        // up now, so a test may still script it after openIncoming has returned.
        openCompletePending_ = false;
        completeOpen(host_.openCompleteStatus(psm_));
    }
    if (!open_) reportClosed();
}

std::shared_ptr<bt::RemoteDevice> SimChannel::device() const { return host_.shared_from_this(); }

bt::Status SimChannel::closeChannel() {
    ++closeCalls_;
    if (!open_) return bt::kSuccess;
    open_ = false;
    reportClosed();
    return bt::kSuccess;
}

void SimChannel::reportClosed() {
    // Without a delegate the flag stays unset, which lets setDelegate report the close later. With
    // one, the flag holds the report to a single time, whichever side closed first.
    if (!delegate_ || closeReported_) return;
    closeReported_ = true;
    auto self = shared_from_this();
    // The block holds the channel alive and reads the delegate when it runs, so a delegate swapped
    // in meanwhile receives the close.
    host_.bluetooth().dispatch().mainQueue().async([self] { self->closed(); });
}

void SimChannel::closed() {
    if (delegate_) delegate_->l2capChannelClosed(*this);
}

bt::Status SimChannel::write(const void* data, std::uint16_t length, bool sync) {
    // A write on a closed channel fails and leaves no record. Otherwise the bytes are copied, so
    // the caller may reuse its buffer; `sync` is recorded but changes nothing else.
    if (!open_) return -1;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    host_.writes_.push_back({psm_, sync, Data(bytes, bytes + length), host_.bluetooth().dispatch().now()});
    return bt::kSuccess;
}

bt::Status SimChannel::writeSync(const void* data, std::uint16_t length) { return write(data, length, true); }

bt::Status SimChannel::writeAsync(const void* data, std::uint16_t length, void*) { return write(data, length, false); }

void SimChannel::remoteSend(const Data& bytes) {
    auto self = shared_from_this();
    host_.bluetooth().dispatch().mainQueue().async([self, bytes] {
        // Checked on delivery, not on sending: data still queued when the channel closes is
        // dropped.
        if (self->open_ && self->delegate_) self->delegate_->l2capChannelData(*self, bytes.data(), bytes.size());
    });
}

void SimChannel::remoteClose() {
    if (!open_) return;
    open_ = false;
    reportClosed();
}

void SimChannel::completeOpen(bt::Status status) {
    auto self = shared_from_this();
    host_.bluetooth().dispatch().mainQueue().async([self, status] {
        // A channel closed before its open completed reports only the close.
        if (self->open_ && self->delegate_) self->delegate_->l2capChannelOpenComplete(*self, status);
    });
}

// SimRemoteHost

SimRemoteHost::SimRemoteHost(SimBluetooth& bluetooth, std::string address, std::string name, std::uint32_t classMajor)
    : bluetooth_(bluetooth), address_(std::move(address)), name_(std::move(name)), classMajor_(classMajor) {}

// Takes the link down from this side. Unlike dropLink it leaves the channels open, and a call
// without a link is counted but notifies nobody.
bt::Status SimRemoteHost::closeConnection() {
    ++closeConnectionCalls_;
    if (!connected_) return bt::kSuccess;
    // The call blocks until the link is down; the notification follows on the main queue.
    auto self = shared_from_this();
    bluetooth_.dispatch().mainQueue().async([self] { self->linkDown(); });
    connected_ = false;
    return bt::kSuccess;
}

std::shared_ptr<bt::UserNotification> SimRemoteHost::registerForDisconnectNotification(DisconnectCallback callback) {
    auto registration = std::make_shared<Registration>(std::move(callback));
    disconnectRegistrations_.push_back(registration);
    return registration;
}

bt::Status SimRemoteHost::openL2CAPChannelSync(std::shared_ptr<bt::L2CAPChannel>& channel, std::uint16_t psm, bt::ChannelDelegate* delegate) {
    openAttempts_.push_back(psm);
    auto failure = openFailures_.find(psm);
    if (failure != openFailures_.end()) {
        // A scripted failure leaves the connection state alone. The channel it may hand out has
        // its delegate set but gets no open completion; without one, the caller's pointer is left
        // untouched.
        if (failure->second.second) {
            auto made = std::make_shared<SimChannel>(*this, psm, false);
            made->setDelegate(delegate);
            channels_.push_back(made);
            channel = made;
        }
        return failure->second.first;
    }
    connected_ = true;
    auto made = std::make_shared<SimChannel>(*this, psm, false);
    made->setDelegate(delegate);
    channels_.push_back(made);
    channel = made;
    // An outgoing channel has no pending completion for setDelegate to send, so it is posted here.
    // The call returns success even when the scripted completion status is an error, which reaches
    // the delegate alone.
    made->completeOpen(openCompleteStatus(psm));
    return bt::kSuccess;
}

bt::Status SimRemoteHost::openCompleteStatus(std::uint16_t psm) const {
    auto status = openCompleteStatus_.find(psm);
    return status == openCompleteStatus_.end() ? bt::kSuccess : status->second;
}

void SimRemoteHost::failOpen(std::uint16_t psm, bt::Status status, bool handsOutChannel) { openFailures_[psm] = {status, handsOutChannel}; }

std::shared_ptr<SimChannel> SimRemoteHost::openIncoming(std::uint16_t psm) {
    connected_ = true;
    auto made = std::make_shared<SimChannel>(*this, psm, true);
    channels_.push_back(made);
    bluetooth_.announce(made);
    return made;
}

void SimRemoteHost::dropLink() {
    // Channels are closed even if the host was not connected, and their close reports are posted
    // ahead of the disconnect notification.
    for (auto& c : channels_) c->remoteClose();
    if (!connected_) return;
    connected_ = false;
    auto self = shared_from_this();
    bluetooth_.dispatch().mainQueue().async([self] { self->linkDown(); });
}

void SimRemoteHost::linkDown() {
    // Iterates over a copy because a callback may register again and grow the list. The active
    // check comes just before each call, so a registration cancelled by an earlier callback is
    // skipped.
    const auto registrations = disconnectRegistrations_;
    for (const auto& r : registrations) {
        if (r->active()) r->callback()(*r, *this);
    }
}

std::vector<Data> SimRemoteHost::writesOn(std::uint16_t psm) const {
    std::vector<Data> out;
    for (const auto& w : writes_) {
        if (w.psm == psm) out.push_back(w.bytes);
    }
    return out;
}

std::shared_ptr<SimChannel> SimRemoteHost::channel(std::uint16_t psm) const {
    // Searches from the back, since reopening a PSM adds a channel and keeps the old one.
    for (auto it = channels_.rbegin(); it != channels_.rend(); ++it) {
        if ((*it)->PSM() == psm) return *it;
    }
    return nullptr;
}

// SimHostController

bt::Status SimHostController::setClassOfDevice(std::uint32_t classOfDevice, double seconds) {
    // The call is recorded even when the scripted status is a failure.
    calls_.push_back({classOfDevice, seconds, dispatch_.now()});
    return classOfDeviceStatus_;
}

// SimBluetooth

namespace {
constexpr bt::Status kBadArgument = static_cast<bt::Status>(0xE00002C2);  // kIOReturnBadArgument
class SimServiceRecord final : public bt::SDPServiceRecord {};
}  // namespace

SimBluetooth::SimBluetooth(Dispatch& dispatch) : dispatch_(dispatch), controller_(std::make_shared<SimHostController>(dispatch)) {}
SimBluetooth::~SimBluetooth() = default;

void SimBluetooth::restoreController() {
    // An existing controller is kept; a new one starts with power state 1 and no recorded calls.
    if (!controller_) controller_ = std::make_shared<SimHostController>(dispatch_);
}

bt::Status SimBluetooth::addServiceDict(const Value& serviceDictionary, bt::ServiceRecordRef& record) {
    // Failed calls use up a number too. If call 0 succeeds, call 1 fails and call 2 succeeds, the
    // references are 0x10000 and 0x10002, though the second record sits at index 1 of the
    // published list.
    const std::size_t call = addServiceCalls_++;
    auto failure = addServiceFailures_.find(call);
    if (failure != addServiceFailures_.end()) return failure->second;
    if (!serviceDictionary.isDictionary() || serviceDictionary.count() == 0) return kBadArgument;
    published_.push_back(serviceDictionary);
    record = static_cast<bt::ServiceRecordRef>(0x10000 + call);
    return bt::kSuccess;
}

std::shared_ptr<bt::SDPServiceRecord> SimBluetooth::serviceRecordWithRef(bt::ServiceRecordRef record) {
    if (record < 0x10000) return nullptr;
    // Turns the reference back into its call number, so 0x10002 gives 2, the number failRecordWrap
    // takes. Whether that call published a record is not checked.
    const std::size_t call = record - 0x10000;
    if (std::find(recordWrapFailures_.begin(), recordWrapFailures_.end(), call) != recordWrapFailures_.end()) return nullptr;
    return std::make_shared<SimServiceRecord>();
}

std::shared_ptr<bt::UserNotification> SimBluetooth::registerForChannelOpenNotifications(ChannelOpenCallback callback, std::uint16_t psm,
                                                                                       bt::ChannelDirection) {
    if (std::find(registrationFailures_.begin(), registrationFailures_.end(), psm) != registrationFailures_.end()) return nullptr;
    auto registration = std::make_shared<ChannelRegistration>(std::move(callback), psm);
    channelRegistrations_.push_back(registration);
    return registration;
}

std::vector<std::uint16_t> SimBluetooth::registeredPSMs() const {
    std::vector<std::uint16_t> out;
    for (const auto& r : channelRegistrations_) {
        if (r->active()) out.push_back(r->psm());
    }
    return out;
}

std::shared_ptr<bt::RemoteDevice> SimBluetooth::deviceWithAddressString(const std::string& address) {
    // Hosts are keyed by the exact text. One created here is kept, so the next lookup returns the
    // same object, and its empty name makes nameOrAddress give the address.
    auto it = hosts_.find(address);
    if (it != hosts_.end()) return it->second;
    if (!bt::parseAddress(address)) return nullptr;
    return addHost(address, "");
}

std::shared_ptr<SimRemoteHost> SimBluetooth::addHost(const std::string& address, const std::string& name, std::uint32_t classMajor) {
    auto host = std::make_shared<SimRemoteHost>(*this, address, name, classMajor);
    // Adding an address again replaces the host in the map; channels and registrations stay with
    // the old object.
    hosts_[address] = host;
    return host;
}

std::shared_ptr<SimRemoteHost> SimBluetooth::host(const std::string& address) const {
    auto it = hosts_.find(address);
    return it == hosts_.end() ? nullptr : it->second;
}

void SimBluetooth::announce(const std::shared_ptr<SimChannel>& channel) {
    const auto remote = channel->device();
    if (screen_.refuses({channel->PSM(), remote->addressString(), remote->nameOrAddress(), remote->isPaired(), remote->deviceClassMajor()})) {
        channel->closeChannel();
        return;
    }
    dispatch_.mainQueue().async([this, channel] {
        const auto registrations = channelRegistrations_;
        for (const auto& r : registrations) {
            if (r->active() && r->psm() == channel->PSM()) r->callback()(*r, channel);
        }
    });
}

}  // namespace morvala::sim
