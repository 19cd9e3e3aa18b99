#pragma once

#include <QWidget>

#include <functional>

#include "Preferences/Devices.h"
#include "Preferences/PreferencesWindow.h"
#include "UI/Controls/ShortcutRecorder.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextBrowser;

namespace morvala {
class Bundle;
}

namespace morvala::ui {

// The Devices pane: the device list, the selected device's name, type, hot key and Unicode-entry
// switch, the connect button, the help text and the how-to-connect button. In the list, Return connects the selected
// device, Delete removes it after asking, and its context menu does either or renames it.
class DevicesPane final : public QWidget, public PaneView, public DevicesView, public ShortcutRecorderDelegate {
public:
    // `howToConnect` opens the short setup wizard.
    DevicesPane(Devices& devices, const Bundle& bundle, std::function<void()> howToConnect, QWidget* parent = nullptr);
    ~DevicesPane() override;

    Size boundsSize() const override { return {double(width()), double(height())}; }
    void reloadDevices() override;
    void showSelection(std::optional<std::size_t> index) override;
    bool canRecordShortcut(ShortcutRecorder&, const Value& shortcut) override { return Devices::canRecordShortcut(shortcut); }

    QListWidget* list() const { return list_; }
    QLineEdit* nameField() const { return nameField_; }
    QComboBox* typeChoice() const { return typeChoice_; }
    ShortcutRecorder* recorder() const { return recorder_; }
    QPushButton* connectButton() const { return connectButton_; }
    QCheckBox* unicodeEntrySwitch() const { return unicodeEntrySwitch_; }
    QGroupBox* settingsBox() const { return settingsBox_; }
    QTextBrowser* helpTextView() const { return helpTextView_; }
    QPushButton* howToConnectButton() const { return howToConnectButton_; }

    // Asks in a sheet over the pane whether to remove the selected device, and removes it on yes.
    void askToRemoveSelectedDevice();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSelectedDevice();
    void showContextMenu(const QPoint& position);
    void renameFromField();

    Devices& devices_;
    QListWidget* list_;
    QGroupBox* settingsBox_;
    QLineEdit* nameField_;
    QComboBox* typeChoice_;
    ShortcutRecorder* recorder_;
    QCheckBox* unicodeEntrySwitch_;
    QPushButton* connectButton_;
    QTextBrowser* helpTextView_;
    QPushButton* howToConnectButton_;
    bool showing_ = false;
};

}  // namespace morvala::ui
