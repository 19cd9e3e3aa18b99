// The status menu's device part, the connect/disconnect toggle and the device hot keys.

#include "Agent/AgentAppDelegate.h"
#include "Agent/InputController.h"
#include "Common/Device.h"
#include "Common/DevicesController.h"
#include "Foundation/Log.h"
#include "Platform/Alerts.h"
#include "Platform/Bluetooth.h"
#include "Platform/BluetoothAddress.h"
#include "Platform/Bundle.h"
#include "Platform/HotKeys.h"

namespace morvala {

namespace {

// Fills the device part of the status menu and turns menu items, hot keys and requests into one
// connect/disconnect toggle. The device set in the input controller is the shared state: while
// there is one, the menu offers only "Disconnect" and the toggle disconnects. Menu items carry
// their device, while hot keys carry an address that is looked up in the device list when pressed.
// updateHotkeys has to run after the list changes, since registered hot keys do not follow it by
// themselves.
constexpr int kPowerOn = 1;

// Hot-key center failures are ignored; the rest of the rebuild goes on.
template <class F>
void ignoringHotKeyErrors(F f) {
    try {
        f();
    } catch (...) {
    }
}

}  // namespace

void AgentAppDelegate::menuNeedsUpdate(Menu& menu) {
    const auto header = menu.itemAtIndex(0);
    if (!header) return;
    // Remembered once only: later the header may show a connected device's title, which must not
    // be taken for the original.
    if (!headerTitleRemembered_) {
        headerTitle_ = header->title();
        headerTitleRemembered_ = true;
    }
    // Goes backwards so that a removal does not shift items still to be visited. With 11 items, i
    // runs from 10 down to 0, and the test before the decrement stops it from wrapping.
    for (std::size_t i = menu.numberOfItems(); i-- > 0;) {
        auto item = menu.itemAtIndex(i);
        if (item->representedObject().object<Device>()) menu.removeItem(item);
    }
    const auto action = [this](MenuItem& sender) { connectOrDisconnect(&sender); };
    const auto addItem = [&](const std::string& title, const std::shared_ptr<Device>& device, std::size_t index) {
        auto item = menu.insertItemWithTitle(title, action, "", index);
        // Marks the item for removal at the next update and tells deviceOfSender which device was
        // chosen.
        item->setRepresentedObject(Value(std::shared_ptr<ValueObject>(device)));
        item->setIndentationLevel(1);
        item->setHotKey(device->hotkey());
    };

    if (auto connected = parts_.input.device()) {
        header->setTitle(connected->title());
        addItem("Disconnect", connected, 1);
        return;
    }
    header->setTitle(headerTitle_);
    // Device items follow the header in list order: two devices take places 1 and 2 and push the
    // first separator to 3.
    std::size_t index = 1;
    for (const auto& device : parts_.devicesController.devices()) addItem(device->title(), device, index++);
}

std::shared_ptr<Device> AgentAppDelegate::findDeviceByAddress(const Value& address) const {
    if (!address.isString()) return nullptr;
    for (const auto& device : parts_.devicesController.devices()) {
        if (bt::sameAddress(device->address(), address.stringValue())) return device;
    }
    return nullptr;
}

void AgentAppDelegate::connectOrDisconnect(const Sender& sender) {
    InputController& input = parts_.input;
    // Whatever the sender names: a second device's item or hot key disconnects the first.
    if (input.device()) {
        Log::info("Shutting down connection");
        input.disconnect();
        return;
    }
    // Checked only after the disconnect branch, so a connection can be shut down even when
    // Bluetooth is off.
    const auto controller = parts_.bluetooth.defaultController();
    if (!controller || controller->powerState() != kPowerOn) {
        showBluetoothIsOff();
        return;
    }
    auto device = deviceOfSender(sender);
    if (!device) return;
    input.setDevice(std::move(device));
    input.connect();
}

std::shared_ptr<Device> AgentAppDelegate::deviceOfSender(const Sender& sender) const {
    if (auto item = std::get_if<const MenuItem*>(&sender)) return (*item)->representedObject().object<Device>();
    // A hot key whose device has left the list finds nothing, and the press does nothing.
    if (auto hotKey = std::get_if<const HotKey*>(&sender)) return findDeviceByAddress(Value((*hotKey)->identifier()));
    if (auto device = std::get_if<std::shared_ptr<Device>>(&sender)) return *device;
    return nullptr;
}

void AgentAppDelegate::showBluetoothIsOff() {
    const Bundle& bundle = parts_.bundle;
    AlertContent alert;
    alert.messageText = bundle.localizedString("Bluetooth is off");
    alert.buttons = {bundle.localizedString("Ok")};
    alert.informativeText = bundle.localizedString("Please enable Bluetooth in System Preferences before connecting to device");
    alert.style = AlertStyle::Critical;
    parts_.alerts.runModal(alert);
}

void AgentAppDelegate::updateHotkeys() {
    HotKeys& center = parts_.hotKeys;
    ignoringHotKeyErrors([&] { center.pause(); });
    // All old hot keys go before new ones are made, so a combination can pass from one device to
    // another.
    for (const auto& hotKey : registeredHotkeys_) {
        Log::info("Unregister hotkey of device '%@'", hotKey->identifier());
        ignoringHotKeyErrors([&] { center.unregisterHotKey(hotKey); });
    }
    registeredHotkeys_.clear();
    for (const auto& device : parts_.devicesController.devices()) {
        if (device->hotkey().count() == 0) continue;
        ignoringHotKeyErrors([&] {
            auto hotKey = center.makeHotKey(device->address(), device->hotkey(),
                                            [this](const HotKey& pressed) { connectOrDisconnect(&pressed); });
            Log::info("Register hotkey of device '%@'", hotKey->identifier());
            center.registerHotKey(hotKey);
            // Reached only if registering did not throw, so the list holds just the hot keys to
            // unregister next time. A failure skips this device alone.
            registeredHotkeys_.push_back(std::move(hotKey));
        });
    }
    // Reached despite earlier hot-key errors, as each was swallowed; otherwise the center would
    // stay paused.
    ignoringHotKeyErrors([&] { center.resume(); });
}

}  // namespace morvala
