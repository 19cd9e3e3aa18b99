/*
 * Plays the host's side of a Bluetooth HID connection and prints what the keyboard types. With an
 * address, start reads the service record and opens the control channel, and the interrupt channel
 * follows; without one, it listens and adopt takes the channels the keyboard opens. Data on the
 * interrupt channel goes to report, which sorts it into keyboard and consumer reports, while data
 * on the control channel counts as the answer to the last request. Failures and the loss of the
 * link both end in finish, which hands the exit status to the callback once.
 */
#include "Apps/Host/HostSession.h"

#include <algorithm>

namespace morvala::host {

namespace {

// HID over Bluetooth puts the message type in the high four bits: 0xA is DATA, and the low bits
// say it is an input report.
constexpr std::uint8_t kDataInput = 0xA1;
// HID_CONTROL messages get no answer, so sendNextControl does not wait after one.
constexpr std::uint8_t kTypeHIDControl = 0x1;

std::string hex(const std::uint8_t* data, std::size_t length) {
    std::string out;
    char byte[4];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
        out += byte;
    }
    return out;
}

// U+20AC, for example, takes the third branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

HostSession::HostSession(Dispatch& dispatch, HostTransport& transport, HostOptions options, std::optional<HostKeymap> keymap,
                         std::FILE* out, std::FILE* status, std::function<void(int)> finished)
    : dispatch_(dispatch),
      transport_(transport),
      options_(std::move(options)),
      keymap_(std::move(keymap)),
      out_(out),
      status_(status),
      finished_(std::move(finished)) {
    // Built from the member, as the parameter has been moved from. Without a keymap there is no
    // decoder, and keyboard reports are tracked but print no text.
    if (keymap_) decoder_ = std::make_unique<lnx::HidKeyboardDecoder>(keymap_->keymap.get(), keymap_->layout, keymap_->compose.get());
}

// The channels are shared and may outlive the session, so they must not keep a pointer to it.
HostSession::~HostSession() {
    for (const auto& c : {control_, interrupt_}) {
        if (c) c->setDelegate(nullptr);
    }
}

void HostSession::start() {
    // One timer covers the whole connection and runs until both channels are there. Its handle is
    // cleared when it fires, so that finish does not cancel a spent timer.
    timeout_ = dispatch_.after(seconds(options_.timeoutSeconds), [this] {
        timeout_ = 0;
        fail("no keyboard connected in time");
    });
    if (options_.keyboard.empty()) {
        std::fprintf(status_, "Waiting for a keyboard to connect\n");
        for (std::uint16_t psm : {bt::kPSMControl, bt::kPSMInterrupt}) {
            auto registration = transport_.bluetooth().registerForChannelOpenNotifications(
                [this](bt::UserNotification&, std::shared_ptr<bt::L2CAPChannel> channel) { adopt(channel); }, psm,
                bt::ChannelDirection::Incoming);
            if (!registration) return fail("cannot listen for channels");
            channelRegistrations_.push_back(registration);
        }
        return;
    }
    // readDescriptor has already reported the failure and ended the session.
    if (!readDescriptor(options_.keyboard)) return;
    remote_ = transport_.bluetooth().deviceWithAddressString(options_.keyboard);
    if (!remote_) return fail("'" + options_.keyboard + "' is not a Bluetooth address");
    linkRegistration_ = remote_->registerForDisconnectNotification([this](bt::UserNotification&, bt::RemoteDevice&) {
        std::fprintf(status_, "The link is down\n");
        finish(0);
    });
    std::shared_ptr<bt::L2CAPChannel> channel;
    if (const bt::Status status = remote_->openL2CAPChannelSync(channel, bt::kPSMControl, this); status != bt::kSuccess) {
        char text[64];
        std::snprintf(text, sizeof text, "cannot open the control channel (0x%x)", static_cast<unsigned>(status));
        return fail(text);
    }
    // l2capChannelOpenComplete and l2capChannelData recognise the control channel by this pointer.
    control_ = channel;
}

// The first HID record decides: if its descriptor has no usable keyboard layout, later records are
// not tried. On false the session has already failed.
bool HostSession::readDescriptor(const std::string& address) {
    const auto records = transport_.serviceRecordsOf(address);
    if (!records) {
        fail("no service records at " + address);
        return false;
    }
    for (const Value& record : *records) {
        if (!isHIDRecord(record)) continue;
        const Data descriptor = reportDescriptorOfRecord(record);
        const auto found = keyboardReportLayout(descriptor);
        if (!found.layout) {
            fail(found.error);
            return false;
        }
        layout_ = found.layout;
        consumerLayout_ = consumerReportLayout(descriptor);
        // report compares the consumer ID first. If both IDs were 0, a keyboard report whose first
        // payload byte is 0 would be taken for a consumer report.
        if (consumerLayout_ && consumerLayout_->reportID == layout_->reportID) consumerLayout_.reset();  // one unnumbered report
        return true;
    }
    fail("no HID service at " + address);
    return false;
}

// Handles the two incoming channels in either order. The first one fixes the keyboard and its
// report layout; a channel from another device or a second one of the same kind is closed.
void HostSession::adopt(const std::shared_ptr<bt::L2CAPChannel>& channel) {
    auto remote = channel->device();
    if (!layout_ && !readDescriptor(remote->addressString())) return;
    if (!remote_) {
        remote_ = remote;
        linkRegistration_ = remote_->registerForDisconnectNotification([this](bt::UserNotification&, bt::RemoteDevice&) {
            std::fprintf(status_, "The link is down\n");
            finish(0);
        });
    }
    // Only two PSMs are registered in start, so what is not control is interrupt.
    auto& slot = channel->PSM() == bt::kPSMControl ? control_ : interrupt_;
    if (slot || remote != remote_) {
        channel->closeChannel();  // one keyboard, one channel of each kind
        return;
    }
    slot = channel;
    channel->setDelegate(this);
}

// Sends the first request before looking at awaitingAnswer_, since that call sets it: a request
// that expects an answer delays the interrupt channel until the answer comes.
void HostSession::l2capChannelOpenComplete(bt::L2CAPChannel& channel, bt::Status status) {
    if (status != bt::kSuccess) return fail("a channel failed to open");
    if (&channel == control_.get()) {
        sendNextControl();
        // Without requests, or when waiting (the keyboard opens both), nothing holds the interrupt channel back.
        if (!awaitingAnswer_ && !options_.keyboard.empty() && !interrupt_) openInterrupt();
    }
    // A running timer marks a session not yet connected, so this message appears once.
    if (control_ && interrupt_ && timeout_) {
        dispatch_.cancel(timeout_);
        timeout_ = 0;
        std::fprintf(status_, "Connected to '%s' (%s)\n", remote_->nameOrAddress().c_str(), remote_->addressString().c_str());
    }
}

// Used only when the session calls the keyboard; when it waits, the keyboard opens this channel.
void HostSession::openInterrupt() {
    std::shared_ptr<bt::L2CAPChannel> channel;
    if (const bt::Status status = remote_->openL2CAPChannelSync(channel, bt::kPSMInterrupt, this); status != bt::kSuccess) {
        char text[64];
        std::snprintf(text, sizeof text, "cannot open the interrupt channel (0x%x)", static_cast<unsigned>(status));
        return fail(text);
    }
    interrupt_ = channel;
}

// Sends requests until one needs an answer. With the interrupt channel in place, a message
// starting 0x13 (type 1) is followed at once by the next, while one starting 0x71 (type 7) stops
// the loop until l2capChannelData clears awaitingAnswer_.
void HostSession::sendNextControl() {
    while (control_ && !awaitingAnswer_ && nextControl_ < options_.control.size()) {
        // The first request alone goes before the interrupt channel: later ones wait for it.
        if (nextControl_ > 0 && !interrupt_) return;
        const Data& message = options_.control[nextControl_++];
        std::fprintf(status_, "Control: sent %s\n", hex(message.data(), message.size()).c_str());
        control_->writeSync(message.data(), static_cast<std::uint16_t>(message.size()));
        // The test for an empty message comes first because message[0] would not exist.
        awaitingAnswer_ = message.empty() || message[0] >> 4 != kTypeHIDControl;
    }
}

void HostSession::l2capChannelData(bt::L2CAPChannel& channel, const std::uint8_t* data, std::size_t length) {
    if (&channel == interrupt_.get()) return report(data, length);
    if (&channel != control_.get()) return;
    const std::string bytes = hex(data, length);
    if (options_.raw) std::fprintf(out_, "control %s\n", bytes.c_str());
    std::fprintf(status_, "Control: answer %s\n", bytes.c_str());
    std::fflush(out_);
    awaitingAnswer_ = false;
    // Before sendNextControl, which holds back later requests until interrupt_ is set.
    if (!interrupt_ && !options_.keyboard.empty()) openInterrupt();
    sendNextControl();
}

// Ignores what is not an input report or carries an unknown report ID. With report ID 1, the bytes
// A1 01 02 00 have their payload from 02 on; without IDs it starts right after A1.
void HostSession::report(const std::uint8_t* data, std::size_t length) {
    if (length < 2 || data[0] != kDataInput || !layout_) return;
    if (consumerLayout_ && data[1] == consumerLayout_->reportID) return consumerReport(data, length);
    const bool numbered = layout_->reportID != 0;
    if (numbered && data[1] != layout_->reportID) return;
    const Data payload(data + (numbered ? 2 : 1), data + length);
    // held_ keeps the modifier byte first and the key slots after it. It is updated in raw mode
    // too, since keysHeld reads it at the end.
    held_[0] = layout_->modifiers(payload);
    const auto keys = layout_->keys(payload);
    std::copy(keys.begin(), keys.end(), held_.begin() + 1);
    if (options_.raw) {
        std::fprintf(out_, "%s\n", hex(data, length).c_str());
    } else if (decoder_) {
        std::string text;
        for (char32_t c : decoder_->feed(held_[0], keys)) {
            // XKB gives Return as a carriage return; the output wants a new line.
            if (c == U'\r') c = U'\n';
            if (c < 0x20 && c != U'\n' && c != U'\t') continue;  // Escape, Backspace and the like type nothing here
            appendUtf8(text, c);
        }
        if (!text.empty()) {
            std::fputs(text.c_str(), out_);
            // Remembers an unfinished line so that finish can end it.
            textPending_ = text.back() != '\n';
        }
    }
    reportReceived();
}

void HostSession::consumerReport(const std::uint8_t* data, std::size_t length) {
    // Fed in raw mode as well, so that the keys held stay right. The two bytes skipped are the
    // header and the report ID.
    const auto change = consumer_.feed(consumerLayout_->usages(Data(data + 2, data + length)));
    if (options_.raw) {
        std::fprintf(out_, "%s\n", hex(data, length).c_str());
    } else {
        // Presses print as "<KEY_VOLUMEUP>"; releases print nothing.
        for (const auto& key : change.pressed) std::fprintf(out_, "<%s>", key.name);
        if (!change.pressed.empty()) textPending_ = true;
    }
    reportReceived();
}

// Flushing after each report lets a program reading the output see it at once. Reports are counted
// only when a drop was asked for, keyboard and consumer ones together, and the equality makes the
// drop happen once.
void HostSession::reportReceived() {
    std::fflush(out_);
    if (options_.drop != HostOptions::Drop::None && ++reports_ == options_.dropAfterReports) dropNow();
}

std::string HostSession::keysHeld() const {
    std::string held;
    if (std::any_of(held_.begin(), held_.end(), [](std::uint8_t b) { return b != 0; })) held = hex(held_.data(), held_.size());
    for (const auto& key : consumer_.held()) held += (held.empty() ? "" : " ") + std::string(key.name);
    return held.empty() ? "none" : held;
}

// Only starts the closing. The session ends later, through l2capChannelClosed or the link
// notification.
void HostSession::dropNow() {
    switch (options_.drop) {
        case HostOptions::Drop::Interrupt:
            std::fprintf(status_, "Closing the interrupt channel\n");
            if (interrupt_) interrupt_->closeChannel();
            break;
        case HostOptions::Drop::Control:
            std::fprintf(status_, "Closing the control channel\n");
            if (control_) control_->closeChannel();
            break;
        case HostOptions::Drop::Link:
            std::fprintf(status_, "Dropping the link\n");
            if (remote_) remote_->closeConnection();
            break;
        case HostOptions::Drop::None: break;
    }
}

// control_ and interrupt_ keep pointing at the closed channel, so adopt turns away a replacement
// and finish still reports the keys held.
void HostSession::l2capChannelClosed(bt::L2CAPChannel& channel) {
    channel.setDelegate(nullptr);
    const bool control = &channel == control_.get();
    std::fprintf(status_, "The %s channel closed\n", control ? "control" : "interrupt");
    // The keyboard goes on to close the rest; the link going down ends the session.
    if (remote_ && !remote_->isConnected()) finish(0);
}

void HostSession::fail(const std::string& sentence) {
    std::fprintf(status_, "morvala-host: %s\n", sentence.c_str());
    finish(1);
}

// Several events can end a session, such as a closed channel followed by the link going down;
// done_ lets only the first one through.
void HostSession::finish(int status) {
    if (done_) return;
    done_ = true;
    if (timeout_) dispatch_.cancel(timeout_);
    if (textPending_) std::fputc('\n', out_);
    std::fflush(out_);
    // Shows whether keys were left down when the connection ended.
    if (interrupt_) std::fprintf(status_, "Keys held at the end: %s\n", keysHeld().c_str());
    if (linkRegistration_) linkRegistration_->unregister();
    // Comes last, after the output is flushed and the link notification is cancelled; no member is
    // used after the call.
    finished_(status);
}

}  // namespace morvala::host
