#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Observation.h"
#include "Preferences/LocalizedDeviceTypeTransformer.h"

namespace morvala {

class Bundle;
class Config;
class Device;
class DevicesController;
class Interop;

// What the Devices pane's controller needs of its view.
class DevicesView {
public:
    virtual ~DevicesView() = default;
    // The list has new records: show them again.
    virtual void reloadDevices() = 0;
    // The selected record (an index into devices()), or none.
    virtual void showSelection(std::optional<std::size_t> index) = 0;
};

// The Devices pane: the known devices with one of them selected whenever there are any, the
// selected device's type and hot key, the device types the agent knows, and the one place that
// asks the agent to connect a device.
class Devices final : public Observer {
public:
    static constexpr const char* kAgentBundleInside = "Contents/Library/LoginItems/Morvala Bluetooth Service.app";

    struct Parts {
        Config& config;
        DevicesController& devicesController;
        Interop& interop;
        DeviceTypeTitles& titles;
        // This program's bundle, and how to open another bundle (nullptr when it cannot be).
        std::string bundlePath;
        std::function<std::unique_ptr<Bundle>(const std::string& path)> openBundle;
    };
    explicit Devices(Parts parts);
    ~Devices() override;
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;

    // After the view is built: the device types read, the stored selection restored, and the
    // selection rule in force from then on.
    void loadView(DevicesView& view);

    // The titles offered in the type choice, in the order of the agent's DeviceTypes.plist.
    const std::vector<std::string>& deviceTypes() const { return deviceTypes_; }
    std::vector<std::shared_ptr<Device>> devices() const;

    std::optional<std::size_t> selectionIndex() const { return selection_; }
    // Selecting nothing while devices remain selects the last one.
    void setSelectionIndex(std::optional<std::size_t> index);
    std::shared_ptr<Device> selectedDevice() const;

    // The selected device's type as its title (nil when the type has none), and a chosen title
    // stored as its key.
    Value selectedTypeTitle() const;
    void setSelectedTypeTitle(const std::string& title);
    // The selected device's hot-key dictionary (nil when none), and a recorded one stored.
    Value selectedHotkey() const;
    void setSelectedHotkey(Value hotkey);

    // Whether the selected device gets Unicode entry for what the layout cannot type (off for
    // none), and the user's choice stored.
    bool selectedUnicodeEntry() const;
    void setSelectedUnicodeEntry(bool on);

    // The selected device's new name, without leading and trailing white space; false, changing
    // nothing, for a name that is empty then.
    bool renameSelectedDevice(const std::string& title);
    // Forgets the selected device (the view asks the user first); the last device is selected then.
    void removeSelectedDevice();

    // A device hot key needs at least two of Shift, Control, Option and Command.
    static bool canRecordShortcut(const Value& shortcut);

    // The connect action: the device the store has as selected.
    void connectToSelectedDevice();
    // Asks the agent over the message port to connect the device with this address.
    void connectToDevice(const Value& address);

    void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) override;

private:
    void loadDeviceTypes();
    void selectionDidChange();
    void listDidChange();
    void storeEditedList();

    Parts parts_;
    LocalizedDeviceTypeTransformer transformer_;
    DevicesView* view_ = nullptr;
    std::vector<std::string> deviceTypes_;
    std::optional<std::size_t> selection_;
    bool loaded_ = false;
};

}  // namespace morvala
