#pragma once

#include <memory>
#include <string>

#include "Common/Observation.h"
#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"

namespace morvala {

class AgentDevices;
class Alerts;
class Application;
class Bundle;
class DeviceAlertController;
class InputController;

// The agent's application delegate.
class AgentAppDelegate : public Observer {
public:
    struct Parts {
        Dispatch& dispatch;
        bt::Bluetooth& bluetooth;
        const Bundle& bundle;
        Alerts& alerts;
        Application& application;
        InputController& input;
        DeviceAlertController& alert;
        AgentDevices& devices;
    };
    explicit AgentAppDelegate(Parts parts);
    ~AgentAppDelegate() override;
    AgentAppDelegate(const AgentAppDelegate&) = delete;
    AgentAppDelegate& operator=(const AgentAppDelegate&) = delete;

    void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) override;

    // ---- Service records and class of device ----
    // Publishes both records and listens for incoming HID channels; the first failure shows an
    // alert and ends the agent. Once per run.
    void setupBluetooth();
    // Sets the keyboard class of device for 120 s and schedules its renewal 60 s later.
    void simulateHID();
    bool dontSimulateHID() const { return dontSimulateHID_; }
    void setDontSimulateHID(bool dontSimulate) { dontSimulateHID_ = dontSimulate; }

    std::shared_ptr<bt::SDPServiceRecord> serviceHID() const { return serviceHID_; }
    std::shared_ptr<bt::SDPServiceRecord> servicePNP() const { return servicePNP_; }
    std::shared_ptr<bt::UserNotification> notificationHIDControl() const { return notificationHIDControl_; }
    std::shared_ptr<bt::UserNotification> notificationHIDInterrupt() const { return notificationHIDInterrupt_; }

    // ---- Incoming channels ----
    // Adopts, offers to the user, or leaves alone a channel that a remote host opened.
    void bluetoothNotification(bt::UserNotification& registration, const std::shared_ptr<bt::L2CAPChannel>& channel);

private:
    void disableHIDSimulationChanged(const Value& newValue);
    void renewHIDSimulation();
    // Publishes one record; the failure message, or empty on success.
    std::string publish(const char* resource, std::shared_ptr<bt::SDPServiceRecord>& record, const char* registerFailure,
                        const char* wrapFailure);
    void incomingPromptClosed(bt::UserNotification& registration, const std::shared_ptr<bt::L2CAPChannel>& channel,
                              bool accepted, const std::string& type, const Value& hotkey);

    Parts parts_;
    bool dontSimulateHID_ = false;
    DelayedTaskId renewal_ = 0;
    std::shared_ptr<bt::SDPServiceRecord> serviceHID_;
    std::shared_ptr<bt::SDPServiceRecord> servicePNP_;
    std::shared_ptr<bt::UserNotification> notificationHIDControl_;
    std::shared_ptr<bt::UserNotification> notificationHIDInterrupt_;
};

}  // namespace morvala
