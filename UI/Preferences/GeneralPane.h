#pragma once

#include <QWidget>

#include "Foundation/Observation.h"
#include "Preferences/PreferencesWindow.h"
#include "UI/Controls/ShortcutRecorder.h"

namespace morvala {
class BluetoothSetupSwitch;
class Config;
}

namespace morvala::ui {

// The General pane: the paste hot key's recorder, bound to "PasteHotkey", which takes any
// combination with at least one modifier, the check boxes of the five boolean settings, and the
// switch that sets up bluetoothd so that devices can connect by themselves.
class GeneralPane final : public QWidget, public PaneView, public ShortcutRecorderDelegate, private Observer {
public:
    GeneralPane(Config& config, BluetoothSetupSwitch& setupSwitch, QWidget* parent = nullptr);
    ~GeneralPane() override;

    Size boundsSize() const override { return {double(width()), double(height())}; }
    ShortcutRecorder& recorder() { return *recorder_; }

    // Any combination with a modifier may become the paste hot key. A bare key would be taken
    // from every program, and typing it on the device would paste.
    bool shortcutRecorderShouldBeginRecording(ShortcutRecorder&) override { return true; }
    bool shouldUnconditionallyAllowModifierFlags(ShortcutRecorder&, std::uint64_t flags, std::uint16_t) override { return flags != 0; }
    bool canRecordShortcut(ShortcutRecorder&, const Value&) override { return true; }

private:
    void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) override;

    Config& config_;
    ShortcutRecorder* recorder_;
};

}  // namespace morvala::ui
