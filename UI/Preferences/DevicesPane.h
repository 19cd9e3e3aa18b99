#pragma once

#include <QWidget>

#include <functional>

#include "Preferences/Devices.h"
#include "Preferences/PreferencesWindow.h"
#include "UI/Controls/ShortcutRecorder.h"

class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QTextBrowser;

namespace morvala {
class Bundle;
}

namespace morvala::ui {

// The Devices pane: the device list, the selected device's type and hot key, the connect
// button, the help text and the how-to-connect button.
class DevicesPane final : public QWidget, public PaneView, public DevicesView, public ShortcutRecorderDelegate {
public:
    // `howToConnect` opens the short setup wizard.
    DevicesPane(Devices& devices, const Bundle& bundle, std::function<void()> howToConnect, QWidget* parent = nullptr);

    Size boundsSize() const override { return {double(width()), double(height())}; }
    void reloadDevices() override;
    void showSelection(std::optional<std::size_t> index) override;
    bool canRecordShortcut(ShortcutRecorder&, const Value& shortcut) override { return Devices::canRecordShortcut(shortcut); }

    QListWidget* list() const { return list_; }
    QComboBox* typeChoice() const { return typeChoice_; }
    ShortcutRecorder* recorder() const { return recorder_; }
    QPushButton* connectButton() const { return connectButton_; }

private:
    void showSelectedDevice();

    Devices& devices_;
    QListWidget* list_;
    QGroupBox* settingsBox_;
    QComboBox* typeChoice_;
    ShortcutRecorder* recorder_;
    QPushButton* connectButton_;
    QTextBrowser* helpTextView_;
    QPushButton* howToConnectButton_;
    bool showing_ = false;
};

}  // namespace morvala::ui
