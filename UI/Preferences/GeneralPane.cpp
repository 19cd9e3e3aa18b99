/*
 * Builds a form whose settings are tied to the store or to the set-up switch, so there is nothing
 * to apply or save. The check boxes and the Bluetooth view look after themselves; the pane handles
 * just the paste hot key. A recorded combination is written to config_, and a change there comes
 * back through the observer into the recorder. The fixed size is what boundsSize reports.
 */
#include "UI/Preferences/GeneralPane.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Common/Config.h"
#include "Common/ConfigKeys.h"
#include "UI/Preferences/BluetoothSetupView.h"
#include "UI/Preferences/ConfigCheckBox.h"

namespace morvala::ui {
GeneralPane::GeneralPane(Config& config, BluetoothSetupSwitch& setupSwitch, QWidget* parent)
    : QWidget(parent), config_(config), recorder_(new ShortcutRecorder) {
    setObjectName("GeneralPane");
    recorder_->setAllowedModifierFlags(hot_key_dictionary::kModifierMask, 0, false);
    recorder_->setDrawsASCIIEquivalentOfShortcut(true);
    recorder_->setDelegate(this);
    recorder_->setEnabled(true);
    recorder_->setMinimumWidth(240);
    connect(recorder_, &ShortcutRecorder::valueChanged, this, [this] {
        // Cleared is stored as an empty combination, so that the default does not come back.
        const Value& value = recorder_->objectValue();
        config_.setValue(value.isNil() ? Value::dictionary() : value, keys::kPasteHotkey);
    });
    // The initial option delivers the stored value at once and so fills the recorder, which must
    // exist by now. values() is then watched for later changes only.
    config_.addObserver(*this, keys::kPasteHotkey, ObservingOptionNew | ObservingOptionInitial);
    config_.values().addObserver(*this, keys::kPasteHotkey, ObservingOptionNew);

    auto* pasteNote = new QLabel(tr("Types the clipboard's text on the connected device."));
    pasteNote->setWordWrap(true);
    pasteNote->setEnabled(false);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(tr("Paste hot key:"), recorder_);
    form->addRow(QString(), pasteNote);
    form->addItem(new QSpacerItem(0, 8));
    form->addRow(tr("Start-up:"), new ConfigCheckBox(tr("Start Morvala at login"), config_, keys::kOpenAtLogin));
    form->addRow(QString(), new ConfigCheckBox(tr("Show Morvala Preferences in the taskbar"), config_, keys::kShowDockIcon));
    form->addRow(tr("Connection:"), new ConfigCheckBox(tr("Play a sound when a device connects"), config_, keys::kEnableSoundEffects));
    form->addRow(QString(), new ConfigCheckBox(tr("Don't present this computer as a keyboard"), config_, keys::kDisableHIDSimulation));
    form->addRow(tr("Privacy:"), new ConfigCheckBox(tr("Send anonymous usage statistics"), config_, keys::kUseMetricore));
    form->addItem(new QSpacerItem(0, 8));
    form->addRow(tr("Bluetooth:"), new BluetoothSetupView(setupSwitch));

    // The rows are made without a parent; adding the form to this layout makes them children of
    // the pane, which then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addLayout(form);
    layout->addStretch();
    setFixedSize(520, 400);
}

// Matches the two registrations in the constructor; config_ must still exist here.
GeneralPane::~GeneralPane() {
    config_.removeObserver(*this, keys::kPasteHotkey);
    config_.values().removeObserver(*this, keys::kPasteHotkey);
}

void GeneralPane::observeValueForKeyPath(const std::string&, const Observable&, const Change& change) {
    recorder_->setObjectValue(change.newValue);
}

}  // namespace morvala::ui
