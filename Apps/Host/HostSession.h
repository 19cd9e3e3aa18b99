#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Apps/Host/HostKeymap.h"
#include "Apps/Host/KeyboardReportLayout.h"
#include "Foundation/Value.h"
#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"
#include "Apps/Host/HidConsumerDecoder.h"
#include "Apps/Host/HidKeyboardDecoder.h"

namespace morvala::host {

// What the host needs of a Bluetooth stack: the port, and reading a device's SDP records.
class HostTransport {
public:
    virtual ~HostTransport() = default;
    virtual bt::Bluetooth& bluetooth() = 0;
    // The records of the device at that address; nullopt when it does not answer.
    virtual std::optional<Array> serviceRecordsOf(const std::string& address) = 0;
};

struct HostOptions {
    enum class Drop { None, Interrupt, Control, Link };
    std::string keyboard;  // the address to connect to; empty to wait for the keyboard
    bool raw = false;
    // Control messages: the first goes out on the control channel before the interrupt channel
    // is opened, the others one after another once the interrupt channel is open. A request
    // waits for its answer before the next goes out; HID_CONTROL messages have none.
    std::vector<Data> control;
    Drop drop = Drop::None;
    unsigned dropAfterReports = 0;
    double timeoutSeconds = 30;
};

// One HID host connection to a keyboard: it connects (or is connected to), reads the keyboard's
// report descriptor from its HID record, sends its control messages, and prints each input
// report as raw bytes or as the text it types through the keymap, with each media key pressed
// as the kernel's name for it ("<KEY_VOLUMEUP>"). Runs on the main queue.
class HostSession final : public bt::ChannelDelegate {
public:
    HostSession(Dispatch& dispatch, HostTransport& transport, HostOptions options, std::optional<HostKeymap> keymap, std::FILE* out,
                std::FILE* status, std::function<void(int)> finished);
    ~HostSession() override;

    void start();

    void l2capChannelOpenComplete(bt::L2CAPChannel& channel, bt::Status status) override;
    void l2capChannelClosed(bt::L2CAPChannel& channel) override;
    void l2capChannelData(bt::L2CAPChannel& channel, const std::uint8_t* data, std::size_t length) override;

private:
    void adopt(const std::shared_ptr<bt::L2CAPChannel>& channel);
    bool readDescriptor(const std::string& address);
    void openInterrupt();
    void sendNextControl();
    void report(const std::uint8_t* data, std::size_t length);
    void consumerReport(const std::uint8_t* data, std::size_t length);
    void reportReceived();
    std::string keysHeld() const;
    void dropNow();
    void fail(const std::string& sentence);
    void finish(int status);

    Dispatch& dispatch_;
    HostTransport& transport_;
    HostOptions options_;
    std::optional<HostKeymap> keymap_;
    std::unique_ptr<lnx::HidKeyboardDecoder> decoder_;
    std::FILE* out_;
    std::FILE* status_;
    std::function<void(int)> finished_;

    std::optional<KeyboardReportLayout> layout_;
    std::optional<ConsumerReportLayout> consumerLayout_;  // none when the keyboard has no media keys
    HidConsumerDecoder consumer_;
    std::shared_ptr<bt::RemoteDevice> remote_;
    std::shared_ptr<bt::UserNotification> linkRegistration_;
    std::vector<std::shared_ptr<bt::UserNotification>> channelRegistrations_;
    std::shared_ptr<bt::L2CAPChannel> control_, interrupt_;
    std::size_t nextControl_ = 0;
    bool awaitingAnswer_ = false;
    unsigned reports_ = 0;
    std::array<std::uint8_t, 7> held_{};  // modifier byte and six key slots of the last report
    bool textPending_ = false;
    bool done_ = false;
    DelayedTaskId timeout_ = 0;
};

}  // namespace morvala::host
