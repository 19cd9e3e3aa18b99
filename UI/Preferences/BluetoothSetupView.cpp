/*
 * Shows a check box with a fixed note and a changing one, filled from the BluetoothSetupSwitch it
 * observes. A click calls setOn and then showState, and a change of kState leads to showState as
 * well, so that method alone decides what the box and the changing note show. It ends by fitting
 * the labels to the width, as a resize does.
 */
#include "UI/Preferences/BluetoothSetupView.h"

#include <QCheckBox>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Preferences/BluetoothSetupSwitch.h"

namespace morvala::ui {

BluetoothSetupView::BluetoothSetupView(BluetoothSetupSwitch& setupSwitch, QWidget* parent)
    : QWidget(parent), switch_(setupSwitch), checkBox_(new QCheckBox(tr("Let devices connect to this keyboard by themselves"))),
      tradeOff_(new QLabel(tr("Bluetooth keyboards and mice cannot be used with this computer while it is on."))), note_(new QLabel) {
    setObjectName("BluetoothSetup");
    checkBox_->setObjectName("BluetoothSetupSwitch");
    tradeOff_->setWordWrap(true);
    tradeOff_->setEnabled(false);
    note_->setObjectName("BluetoothSetupNote");
    note_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(checkBox_);
    layout->addWidget(tradeOff_);
    layout->addWidget(note_);
    layout->addStretch(1);
    // The box shows the system's state: a click asks for the change, the helper's answer sets it.
    connect(checkBox_, &QCheckBox::clicked, this, [this](bool checked) {
        // Qt has already flipped the box by now; showState puts it back to on() in case the change
        // is pending or was refused.
        switch_.setOn(checked);
        showState();
    });
    switch_.addObserver(*this, BluetoothSetupSwitch::kState, ObservingOptionNew);
    showState();
}

// The switch is held by reference and must outlive this view.
BluetoothSetupView::~BluetoothSetupView() { switch_.removeObserver(*this, BluetoothSetupSwitch::kState); }

void BluetoothSetupView::observeValueForKeyPath(const std::string&, const Observable&, const Change&) { showState(); }

void BluetoothSetupView::showState() {
    // setChecked does not emit clicked, so this asks for no further change.
    checkBox_->setChecked(switch_.on());
    checkBox_->setEnabled(!switch_.busy());
    QStringList lines;
    for (const std::string& sentence : switch_.obstacles()) lines << QString::fromStdString(sentence);
    if (!switch_.result().empty()) lines << QString::fromStdString(switch_.result());
    if (switch_.busy()) lines << tr("Asking the set-up helper…");
    note_->setText(lines.join('\n'));
    note_->setVisible(!lines.isEmpty());
    // New text may wrap to another number of lines without a resize to trigger the fit.
    fitLabels();
}

void BluetoothSetupView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitLabels();
}

void BluetoothSetupView::fitLabels() {
    for (QLabel* label : {tradeOff_, note_}) label->setMinimumHeight(label->heightForWidth(width()));
}

}  // namespace morvala::ui
