#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Bluetooth.h"
#include "Platform/ChannelScreenSlot.h"
#include "Platform/Dispatch.h"

namespace morvala::sim {

class SimBluetooth;
class SimRemoteHost;

// One write on a channel, as the remote host received it.
struct ChannelWrite {
    std::uint16_t psm;
    bool sync;
    Data bytes;
    std::uint64_t time;
};

class SimChannel final : public bt::L2CAPChannel, public std::enable_shared_from_this<SimChannel> {
public:
    SimChannel(SimRemoteHost& host, std::uint16_t psm, bool incoming);

    std::uint16_t PSM() const override { return psm_; }
    bool isIncoming() const override { return incoming_; }
    std::shared_ptr<bt::RemoteDevice> device() const override;
    // An incoming channel finishes opening once it has a delegate: the first delegate set
    // receives l2capChannelOpenComplete. A close that no delegate heard goes to the next one.
    void setDelegate(bt::ChannelDelegate* delegate) override;
    bt::Status closeChannel() override;
    bt::Status writeSync(const void* data, std::uint16_t length) override;
    bt::Status writeAsync(const void* data, std::uint16_t length, void* refcon) override;

    bt::ChannelDelegate* delegate() const { return delegate_; }
    bool isOpen() const { return open_; }
    int closeCalls() const { return closeCalls_; }

    // The remote side's actions; callbacks arrive on the main queue.
    void remoteSend(const Data& bytes);
    void remoteClose();
    void completeOpen(bt::Status status);

private:
    void reportClosed();
    void closed();
    bt::Status write(const void* data, std::uint16_t length, bool sync);

    SimRemoteHost& host_;
    std::uint16_t psm_;
    bool incoming_;
    bool open_ = true;
    bool openCompletePending_;
    bool closeReported_ = false;
    int closeCalls_ = 0;
    bt::ChannelDelegate* delegate_ = nullptr;
};

// A remote host that a test scripts: its answers to channel opens, and what it does by itself.
class SimRemoteHost final : public bt::RemoteDevice, public std::enable_shared_from_this<SimRemoteHost> {
public:
    SimRemoteHost(SimBluetooth& bluetooth, std::string address, std::string name, std::uint32_t classMajor);

    bool isConnected() const override { return connected_; }
    bt::Status closeConnection() override;
    std::shared_ptr<bt::UserNotification> registerForDisconnectNotification(DisconnectCallback callback) override;
    bt::Status openL2CAPChannelSync(std::shared_ptr<bt::L2CAPChannel>& channel, std::uint16_t psm, bt::ChannelDelegate* delegate) override;
    std::string nameOrAddress() const override { return name_.empty() ? address_ : name_; }
    std::string addressString() const override { return address_; }
    std::uint32_t deviceClassMajor() const override { return classMajor_; }
    bool isPaired() const override { return paired_; }
    std::uint32_t classOfDevice() const override { return classOfDevice_; }
    // Script: the whole class of device (its major class with it).
    void setClassOfDevice(std::uint32_t classOfDevice) {
        classOfDevice_ = classOfDevice;
        classMajor_ = classOfDevice >> 8 & 0x1F;
    }

    // Script: the status an outgoing open on this PSM returns (default success), and whether a
    // failed open still hands out a channel object.
    void failOpen(std::uint16_t psm, bt::Status status, bool handsOutChannel = false);
    void clearOpenFailures() { openFailures_.clear(); }
    // Script: the status delivered to l2capChannelOpenComplete for opens on this PSM, either way.
    void completeOpenWith(std::uint16_t psm, bt::Status status) { openCompleteStatus_[psm] = status; }
    void setConnected(bool connected) { connected_ = connected; }
    // Script: hosts are paired unless a test says otherwise.
    void setPaired(bool paired) { paired_ = paired; }
    bt::Status openCompleteStatus(std::uint16_t psm) const;

    // The host opens a channel by itself; the registered channel-open callbacks receive it.
    std::shared_ptr<SimChannel> openIncoming(std::uint16_t psm);
    // The baseband link drops: disconnect callbacks run on the main queue.
    void dropLink();

    // Everything written to this host, in order, over all its channels.
    const std::vector<ChannelWrite>& writes() const { return writes_; }
    std::vector<Data> writesOn(std::uint16_t psm) const;
    void clearWrites() { writes_.clear(); }
    // Channels made for this host, in order.
    const std::vector<std::shared_ptr<SimChannel>>& channels() const { return channels_; }
    std::shared_ptr<SimChannel> channel(std::uint16_t psm) const;  // the newest on that PSM
    int closeConnectionCalls() const { return closeConnectionCalls_; }
    std::vector<std::uint16_t> openAttempts() const { return openAttempts_; }

    SimBluetooth& bluetooth() { return bluetooth_; }

private:
    friend class SimChannel;
    class Registration;
    void linkDown();

    SimBluetooth& bluetooth_;
    std::string address_;
    std::string name_;
    std::uint32_t classMajor_;
    std::uint32_t classOfDevice_ = classMajor_ << 8;
    bool connected_ = false;
    bool paired_ = true;
    int closeConnectionCalls_ = 0;
    std::map<std::uint16_t, std::pair<bt::Status, bool>> openFailures_;
    std::map<std::uint16_t, bt::Status> openCompleteStatus_;
    std::vector<std::uint16_t> openAttempts_;
    std::vector<std::shared_ptr<Registration>> disconnectRegistrations_;
    std::vector<ChannelWrite> writes_;
    std::vector<std::shared_ptr<SimChannel>> channels_;
};

class SimHostController final : public bt::HostController {
public:
    struct ClassOfDeviceCall {
        std::uint32_t classOfDevice;
        double seconds;
        std::uint64_t time;
    };
    explicit SimHostController(Dispatch& dispatch) : dispatch_(dispatch) {}

    int powerState() const override { return powerState_; }
    bt::Status setClassOfDevice(std::uint32_t classOfDevice, double seconds) override;

    void setPowerState(int state) { powerState_ = state; }
    void failClassOfDevice(bt::Status status) { classOfDeviceStatus_ = status; }
    const std::vector<ClassOfDeviceCall>& classOfDeviceCalls() const { return calls_; }

private:
    Dispatch& dispatch_;
    int powerState_ = 1;
    bt::Status classOfDeviceStatus_ = bt::kSuccess;
    std::vector<ClassOfDeviceCall> calls_;
};

// The in-memory host: one controller (or none), published records, channel-open registrations
// and the remote hosts a test adds.
class SimBluetooth final : public bt::Bluetooth {
public:
    explicit SimBluetooth(Dispatch& dispatch);
    ~SimBluetooth() override;

    std::shared_ptr<bt::HostController> defaultController() override { return controller_; }
    bt::Status addServiceDict(const Value& serviceDictionary, bt::ServiceRecordRef& record) override;
    std::shared_ptr<bt::SDPServiceRecord> serviceRecordWithRef(bt::ServiceRecordRef record) override;
    std::shared_ptr<bt::UserNotification> registerForChannelOpenNotifications(ChannelOpenCallback callback, std::uint16_t psm,
                                                                              bt::ChannelDirection direction) override;
    // The screen runs at once when a host opens a channel, before the main queue hears of it.
    void setChannelScreen(ChannelScreen screen) override { screen_.set(std::move(screen)); }
    // A host the test added, whatever its address; else a new host for any text that parses as
    // an address, and nullptr for any other.
    std::shared_ptr<bt::RemoteDevice> deviceWithAddressString(const std::string& address) override;
    std::vector<bt::SetupObstacle> setupObstacles() const override { return obstacles; }

    // Test controls.
    std::vector<bt::SetupObstacle> obstacles;
    SimHostController* controller() { return controller_.get(); }
    void removeController() { controller_.reset(); }
    void restoreController();
    std::shared_ptr<SimRemoteHost> addHost(const std::string& address, const std::string& name, std::uint32_t classMajor = 1);
    std::shared_ptr<SimRemoteHost> host(const std::string& address) const;
    // A record that is no dictionary, or an empty one, is refused with kIOReturnBadArgument.
    // Script: the nth call (0-based) of addServiceDict fails with this status.
    void failAddService(std::size_t call, bt::Status status) { addServiceFailures_[call] = status; }
    // Script: the nth published record cannot be wrapped.
    void failRecordWrap(std::size_t call) { recordWrapFailures_.push_back(call); }
    // Script: registrations for this PSM fail.
    void failChannelRegistration(std::uint16_t psm) { registrationFailures_.push_back(psm); }
    const std::vector<Value>& publishedRecords() const { return published_; }
    std::vector<std::uint16_t> registeredPSMs() const;

    Dispatch& dispatch() { return dispatch_; }

private:
    friend class SimRemoteHost;
    class ChannelRegistration;
    void announce(const std::shared_ptr<SimChannel>& channel);

    Dispatch& dispatch_;
    bt::ChannelScreenSlot screen_;
    std::shared_ptr<SimHostController> controller_;
    std::map<std::string, std::shared_ptr<SimRemoteHost>> hosts_;
    std::map<std::size_t, bt::Status> addServiceFailures_;
    std::vector<std::size_t> recordWrapFailures_;
    std::vector<std::uint16_t> registrationFailures_;
    std::vector<Value> published_;
    std::size_t addServiceCalls_ = 0;
    std::vector<std::shared_ptr<ChannelRegistration>> channelRegistrations_;
};

}  // namespace morvala::sim
