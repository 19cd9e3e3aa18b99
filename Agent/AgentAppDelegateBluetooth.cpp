// The agent's service records, its incoming-channel registrations and the keyboard class of device.
#include "Agent/AgentAppDelegate.h"
#include "Common/Config.h"
#include "Common/ConfigKeys.h"
#include "Common/SetupObstacles.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "Platform/Alerts.h"
#include "Platform/Application.h"
#include "Platform/Bundle.h"

namespace morvala {

namespace {
// Limited discoverable mode (service class bit 13), major class peripheral (0x05), minor class
// keyboard without pointing device (0x10).
constexpr std::uint32_t kKeyboardClassOfDevice = 0x2540;
constexpr double kClassOfDeviceSeconds = 120.0;
// Renewed at half its lifetime so that the setting never lapses.
constexpr std::uint64_t kRenewal = seconds(60.0);

// The resource as it decodes; nil when missing or unreadable, which the publication refuses.
Value loadResource(const Bundle& bundle, const char* name) {
    auto bytes = bundle.contentsOfResource(name, "plist");
    if (!bytes) return {};
    return PropertyList::decode(*bytes).value;
}
}  // namespace

std::string AgentAppDelegate::publish(const char* resource, std::shared_ptr<bt::SDPServiceRecord>& record,
                                      const char* registerFailure, const char* wrapFailure) {
    bt::ServiceRecordRef ref = 0;
    if (parts_.bluetooth.addServiceDict(loadResource(parts_.bundle, resource), ref) != bt::kSuccess) return registerFailure;
    record = parts_.bluetooth.serviceRecordWithRef(ref);
    return record ? "" : wrapFailure;
}

bool AgentAppDelegate::setupBluetooth() {
    std::string failure = publish("HIDService", serviceHID_, "Failed to register HID Service",
                                  "Unable to create IOBluetoothSDPServiceRecord for HID Service");
    if (failure.empty()) {
        failure = publish("PnPInformationService", servicePNP_, "Failed to register PNP Service",
                          "Unable to create IOBluetoothSDPServiceRecord for PNP Service");
    }
    rememberKnownAddresses();
    parts_.bluetooth.setChannelScreen([this](const bt::ArrivingChannel& channel) { return screen_.refuses(channel); });
    auto listen = [this](std::uint16_t psm, std::shared_ptr<bt::UserNotification>& registration, const char* message) {
        registration = parts_.bluetooth.registerForChannelOpenNotifications(
            [this](bt::UserNotification& r, std::shared_ptr<bt::L2CAPChannel> channel) { bluetoothNotification(r, channel); }, psm,
            bt::ChannelDirection::Incoming);
        return registration ? std::string() : std::string(message);
    };
    if (failure.empty()) {
        failure = listen(bt::kPSMControl, notificationHIDControl_, "Failed to register for L2CAP channel open notifications for HID Control");
    }
    if (failure.empty()) {
        failure = listen(bt::kPSMInterrupt, notificationHIDInterrupt_,
                         "Failed to register for L2CAP channel open notifications for HID Interrupt");
    }
    reportSetupObstacles();
    if (failure.empty()) return true;

    // Without its services the agent is of no use; records already published stay. The store
    // tells the preferences program why it ended, so that it starts no agent to fail the same
    // way; while that program runs, it shows the error in its own window instead of this alert.
    Log::info("%@", failure);
    parts_.config.setValue(failure, keys::kAgentStartFailure);
    if (!preferencesRunning()) parts_.alerts.runModal({"Error", failure, {"Close"}, AlertStyle::Warning});
    parts_.application.terminate();
    return false;
}

// For the preferences program, which offers to clear the way; the store drops an equal write.
void AgentAppDelegate::reportSetupObstacles() {
    parts_.config.setValue(setupObstaclesValue(parts_.bluetooth.setupObstacles()), keys::kBluetoothSetupObstacles);
}

void AgentAppDelegate::simulateHID() {
    auto controller = parts_.bluetooth.defaultController();
    if (!controller) return;
    const bt::Status status = controller->setClassOfDevice(kKeyboardClassOfDevice, kClassOfDeviceSeconds);
    if (status != bt::kSuccess) Log::info("Failed to set class of device: 0x%x", static_cast<std::uint32_t>(status));
    reportSetupObstacles();
    // One renewal at a time, however often the simulation is started again.
    parts_.dispatch.cancel(renewal_);
    renewal_ = parts_.dispatch.after(kRenewal, [this] { renewHIDSimulation(); });
}

void AgentAppDelegate::renewHIDSimulation() {
    renewal_ = 0;
    if (dontSimulateHID_) {
        Log::info("Won't update device class any more");
        return;
    }
    simulateHID();
}

void AgentAppDelegate::disableHIDSimulationChanged(const Value& newValue) {
    if (newValue.isNumber()) dontSimulateHID_ = newValue.boolValue();
    if (dontSimulateHID_) {
        Log::info("HID device class simulation is disabled");
        return;
    }
    Log::info("Starting HID device class simulation");
    simulateHID();
}

}  // namespace morvala
