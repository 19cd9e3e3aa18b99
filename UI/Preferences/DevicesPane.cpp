#include "UI/Preferences/DevicesPane.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>

#include "Common/Device.h"
#include "UI/Preferences/BundleArt.h"

namespace morvala::ui {

DevicesPane::DevicesPane(Devices& devices, const Bundle& bundle, std::function<void()> howToConnect, QWidget* parent)
    : QWidget(parent),
      devices_(devices),
      list_(new QListWidget),
      settingsBox_(new QGroupBox(tr("Selected device"))),
      typeChoice_(new QComboBox),
      recorder_(new ShortcutRecorder),
      connectButton_(new QPushButton(tr("Connect"))),
      helpTextView_(makeHelpTextView(bundle, "DevicesNote", this)),
      howToConnectButton_(new QPushButton(tr("How to connect…"))) {
    setObjectName("DevicesPane");
    list_->setFixedWidth(190);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!showing_) devices_.setSelectionIndex(row < 0 ? std::nullopt : std::optional<std::size_t>(row));
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { devices_.connectToSelectedDevice(); });

    recorder_->setAllowedModifierFlags(hot_key_dictionary::kModifierMask, 0, false);
    recorder_->setDrawsASCIIEquivalentOfShortcut(true);
    recorder_->setDelegate(this);
    recorder_->setEnabled(true);
    connect(recorder_, &ShortcutRecorder::valueChanged, this, [this] { devices_.setSelectedHotkey(recorder_->objectValue()); });
    connect(typeChoice_, &QComboBox::activated, this,
            [this](int index) { devices_.setSelectedTypeTitle(typeChoice_->itemText(index).toStdString()); });
    connect(connectButton_, &QPushButton::clicked, this, [this] { devices_.connectToSelectedDevice(); });
    connect(howToConnectButton_, &QPushButton::clicked, this, [howToConnect = std::move(howToConnect)] { howToConnect(); });

    auto* form = new QFormLayout(settingsBox_);
    form->addRow(tr("Type:"), typeChoice_);
    form->addRow(tr("Hot key:"), recorder_);
    form->addRow(QString(), connectButton_);

    // The settings box over the help text, the how-to-connect button beside the text.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 16, 20, 8);
    grid->addWidget(list_, 0, 0, 2, 1);
    grid->addWidget(settingsBox_, 0, 1, 1, 2);
    grid->addWidget(helpTextView_, 1, 1, 1, 1);
    grid->addWidget(howToConnectButton_, 1, 2, Qt::AlignVCenter);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(10);
    setFixedSize(700, 340);

    devices_.loadView(*this);
    for (const std::string& title : devices_.deviceTypes()) typeChoice_->addItem(QString::fromStdString(title));
    showSelectedDevice();
}

void DevicesPane::reloadDevices() {
    showing_ = true;
    list_->clear();
    for (const auto& device : devices_.devices()) {
        const std::string title = device->title().empty() ? device->address() : device->title();
        list_->addItem(QString::fromStdString(title));
    }
    showing_ = false;
}

void DevicesPane::showSelection(std::optional<std::size_t> index) {
    showing_ = true;
    list_->setCurrentRow(index ? static_cast<int>(*index) : -1);
    showing_ = false;
    showSelectedDevice();
}

void DevicesPane::showSelectedDevice() {
    const bool selected = devices_.selectedDevice() != nullptr;
    settingsBox_->setEnabled(selected);
    const Value title = devices_.selectedTypeTitle();
    typeChoice_->setCurrentIndex(title.isString() ? typeChoice_->findText(QString::fromStdString(title.stringValue())) : -1);
    recorder_->setObjectValue(devices_.selectedHotkey());
}

}  // namespace morvala::ui
