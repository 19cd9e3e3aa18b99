#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "Foundation/Value.h"
#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"

namespace morvala {

class Bundle;
class DeviceAlertWindow;

// The prompt that offers a host not in the device list, which opened a control channel, to
// the user: accept (with a device type derived from its name and an optional hot key) or ignore.
class DeviceAlertController {
public:
    // Runs once when the prompt closes: the channel (nullptr when its host has closed it since),
    // whether the user accepted, the derived device type and a copy of the recorded hot-key
    // dictionary (empty when none).
    using Callback = std::function<void(const std::shared_ptr<bt::L2CAPChannel>& channel, bool accepted, const std::string& type,
                                        const Value& hotkey)>;

    DeviceAlertController(Dispatch& dispatch, const Bundle& bundle);
    ~DeviceAlertController();
    DeviceAlertController(const DeviceAlertController&) = delete;
    DeviceAlertController& operator=(const DeviceAlertController&) = delete;

    void setWindow(DeviceAlertWindow* window) { window_ = window; }
    // The window is loaded: reads "DeviceTypes" and prepares the controls.
    void windowDidLoad();

    // Resets the prompt, keeps the channel and the completion, shows the window. A prompt that
    // is open already is reused; its earlier completion is dropped. The prompt does not keep the
    // channel open: the transport holds it while the host does, so a host that leaves while the
    // user reads takes its channel along.
    void displayWithL2CAPChannel(std::shared_ptr<bt::L2CAPChannel> channel, Callback callback);
    void doAccept();
    void doIgnore();

    void windowWillClose();
    void windowDidResignKey();
    void windowDidBecomeKey();

    // The "type" of the first "DeviceTypes" entry with a key found in the name, ignoring case;
    // "undefined" when none.
    std::string typeOfDeviceFromTitle(const std::string& name) const;

    // The type whose picture shows the host the prompt is about: the one its name says, else the
    // one its class of device says, else "undefined".
    std::string pictureTypeOfHost() const;

    // The type list's data source.
    std::size_t numberOfItemsInComboBox() const { return deviceTypes_.count(); }
    Value comboBoxObjectValueForItemAtIndex(std::size_t index) const { return deviceTypes_.at(index)["type"]; }

    // The recorder's value: a dictionary shared with the recorder binding, emptied at each reset.
    Value hotkey() const { return hotkey_; }
    std::shared_ptr<bt::L2CAPChannel> channel() const { return channel_.lock(); }
    bool willHide() const { return willHide_; }
    bool result() const { return result_; }

private:
    void reset();

    Dispatch& dispatch_;
    const Bundle& bundle_;
    DeviceAlertWindow* window_ = nullptr;
    Value deviceTypes_ = Value::array();
    Value hotkey_ = Value::dictionary();
    std::weak_ptr<bt::L2CAPChannel> channel_;
    std::shared_ptr<bt::RemoteDevice> remote_;  // whom the prompt is about, for its name
    Callback callback_;
    bool willHide_ = false;
    bool result_ = false;
    DelayedTaskId closeTimer_ = 0;
};

}  // namespace morvala
