/*
 * Shows a Devices object as a list with a form for its selected entry. Input goes into devices_;
 * what the pane shows comes back through reloadDevices, showSelection and showSelectedDevice,
 * which read devices_ anew instead of keeping a copy. While the first two change the list,
 * showing_ is set, so that the row changes they cause are not taken for the user's choice. The
 * constructor builds the widgets before it hands the pane to loadView, and leaves the positions of
 * the four main parts to resizeEvent.
 */
#include "UI/Preferences/DevicesPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QResizeEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "Common/Device.h"
#include "UI/Preferences/BundleArt.h"

namespace morvala::ui {

DevicesPane::DevicesPane(Devices& devices, const Bundle& bundle, std::function<void()> howToConnect, QWidget* parent)
    : QWidget(parent),
      devices_(devices),
      list_(new QListWidget),
      settingsBox_(new QGroupBox(tr("Selected device"))),
      nameField_(new QLineEdit),
      typeChoice_(new QComboBox),
      recorder_(new ShortcutRecorder),
      unicodeEntrySwitch_(new QCheckBox(tr("Type other characters by their code"))),
      connectButton_(new QPushButton(tr("Connect"))),
      helpTextView_(makeHelpTextView(bundle, "DevicesNote", this)),
      howToConnectButton_(new QPushButton(tr("How to connect…"))) {
    setObjectName("DevicesPane");
    list_->setFixedWidth(190);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The row serves as the index into devices_, which holds because reloadDevices adds the items
    // in the same order. No current row, -1, becomes an empty selection.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!showing_) devices_.setSelectionIndex(row < 0 ? std::nullopt : std::optional<std::size_t>(row));
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { devices_.connectToSelectedDevice(); });
    list_->installEventFilter(this);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QListWidget::customContextMenuRequested, this, &DevicesPane::showContextMenu);
    nameField_->setObjectName("DeviceName");
    connect(nameField_, &QLineEdit::editingFinished, this, &DevicesPane::renameFromField);

    recorder_->setAllowedModifierFlags(hot_key_dictionary::kModifierMask, 0, false);
    recorder_->setDrawsASCIIEquivalentOfShortcut(true);
    recorder_->setDelegate(this);
    recorder_->setEnabled(true);
    connect(recorder_, &ShortcutRecorder::valueChanged, this, [this] { devices_.setSelectedHotkey(recorder_->objectValue()); });
    // activated comes only from the user's choice, not from setCurrentIndex, so showing a device
    // does not store its type again.
    connect(typeChoice_, &QComboBox::activated, this,
            [this](int index) { devices_.setSelectedTypeTitle(typeChoice_->itemText(index).toStdString()); });
    unicodeEntrySwitch_->setObjectName("UnicodeEntry");
    connect(unicodeEntrySwitch_, &QCheckBox::clicked, this, [this](bool on) { devices_.setSelectedUnicodeEntry(on); });
    connect(connectButton_, &QPushButton::clicked, this, [this] { devices_.connectToSelectedDevice(); });
    connect(howToConnectButton_, &QPushButton::clicked, this, [howToConnect = std::move(howToConnect)] { howToConnect(); });

    auto* form = new QFormLayout(settingsBox_);
    form->addRow(tr("Name:"), nameField_);
    form->addRow(tr("Type:"), typeChoice_);
    form->addRow(tr("Hot key:"), recorder_);
    // The switch with the sentence that says which hosts understand it, close under it.
    auto* unicodeEntryNote = new QLabel(tr("Linux and ChromeOS hosts understand it: Ctrl+Shift+U, the code, Space."));
    unicodeEntryNote->setObjectName("UnicodeEntryNote");
    QFont small = unicodeEntryNote->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    unicodeEntryNote->setFont(small);
    auto* unicodeEntry = new QWidget;
    auto* unicodeEntryLayout = new QVBoxLayout(unicodeEntry);
    unicodeEntryLayout->setContentsMargins(0, 0, 0, 0);
    unicodeEntryLayout->setSpacing(0);
    unicodeEntryLayout->addWidget(unicodeEntrySwitch_);
    unicodeEntryLayout->addWidget(unicodeEntryNote);
    form->addRow(QString(), unicodeEntry);
    form->addRow(QString(), connectButton_);

    // These four are in no layout; as children of the pane they are placed by resizeEvent.
    for (QWidget* part : {static_cast<QWidget*>(list_), static_cast<QWidget*>(settingsBox_), static_cast<QWidget*>(helpTextView_),
                          static_cast<QWidget*>(howToConnectButton_)})
        part->setParent(this);
    setFixedSize(700, 390);

    // The widgets must exist by now, since the view methods this hands out work on them. The type
    // titles follow, and the first one added to an empty choice becomes current, so
    // showSelectedDevice runs last to set the right type or none.
    devices_.loadView(*this);
    for (const std::string& title : devices_.deviceTypes()) typeChoice_->addItem(QString::fromStdString(title));
    showSelectedDevice();
}

// The settings box over the help text, the how-to-connect button beside the text, by the pane's
// own rules: the box 3 points right of the text's leading edge and 10 above it, the button
// where the text ends with its middle 12 points above the text's, the text 8 above the bottom.
void DevicesPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    constexpr int kLeft = 20, kTop = 16, kRight = 20, kListGap = 12;
    constexpr int kBoxInset = 3, kTextBelowBox = 10, kTextAboveBottom = 8, kTextMiddleBelowButton = 12;
    list_->setGeometry(kLeft, kTop, list_->width(), height() - kTop - kTextAboveBottom);
    // At the fixed size of 700 by 390 the list is 366 high and covers x 20 to 210, so the text
    // starts at 222 and the box spans 225 to 680. QRect::right() is one less than x plus width,
    // hence the + 1.
    const int textLeft = list_->geometry().right() + 1 + kListGap;
    const int right = width() - kRight;
    settingsBox_->setGeometry(textLeft + kBoxInset, kTop, right - textLeft - kBoxInset, settingsBox_->sizeHint().height());
    const QSize button = howToConnectButton_->sizeHint();
    const int textTop = settingsBox_->geometry().bottom() + 1 + kTextBelowBox;
    // The button's width is taken off the text, so that the button placed at the text's end
    // finishes at the right margin.
    const QRect text(textLeft, textTop, right - textLeft - button.width(), height() - kTextAboveBottom - textTop);
    helpTextView_->setGeometry(text);
    const int buttonMiddle = text.y() + text.height() / 2 - kTextMiddleBelowButton;
    howToConnectButton_->setGeometry(text.x() + text.width(), buttonMiddle - button.height() / 2, button.width(), button.height());
}

void DevicesPane::reloadDevices() {
    // Clearing and filling can change the current row. The guard keeps that from changing the
    // selection in devices_; the list's own current row is set again by showSelection.
    showing_ = true;
    list_->clear();
    for (const auto& device : devices_.devices()) {
        // A nameless device is listed by its address, so that it can still be told apart.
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
    const auto device = devices_.selectedDevice();
    settingsBox_->setEnabled(device != nullptr);
    // A name being typed is not overwritten by a list the other program stored meanwhile.
    if (!nameField_->isModified()) nameField_->setText(device ? QString::fromStdString(device->title()) : QString());
    const Value title = devices_.selectedTypeTitle();
    // findText gives -1 for an unknown title, which like a missing one leaves the choice blank.
    typeChoice_->setCurrentIndex(title.isString() ? typeChoice_->findText(QString::fromStdString(title.stringValue())) : -1);
    recorder_->setObjectValue(devices_.selectedHotkey());
    unicodeEntrySwitch_->setChecked(devices_.selectedUnicodeEntry());
}

DevicesPane::~DevicesPane() {
    // The children outlive this part of the pane: the name field's focus-out as it hides would
    // otherwise reach a pane that is half gone.
    list_->removeEventFilter(this);
    // Cuts the connections from children at any depth to this pane, including those to lambdas,
    // which have the pane as their context.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

void DevicesPane::renameFromField() {
    // editingFinished can come on Return and again when the field loses focus; the flag lets only
    // the first one rename.
    if (!nameField_->isModified()) return;
    // Cleared before anything is shown, since showSelectedDevice leaves a modified field alone and
    // could not put the old name back.
    nameField_->setModified(false);
    // An empty name is refused: the field shows the name kept.
    if (!devices_.renameSelectedDevice(nameField_->text().toStdString())) showSelectedDevice();
}

void DevicesPane::askToRemoveSelectedDevice() {
    const auto device = devices_.selectedDevice();
    if (!device) return;
    const QString title = QString::fromStdString(device->title().empty() ? device->address() : device->title());
    auto* box = new QMessageBox(QMessageBox::Question, tr("Remove Device"), tr("Remove “%1” from Morvala?").arg(title),
                                QMessageBox::NoButton, this);
    box->setObjectName("RemoveDeviceQuestion");
    box->setInformativeText(tr("Morvala forgets the device and its hot key. Its pairing in the Bluetooth settings stays."));
    QPushButton* remove = box->addButton(tr("Remove"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    // Return and Escape both cancel, so removal takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The device asked about, even if the other program changed the list meanwhile.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, address = device->address()](QAbstractButton* clicked) {
        // open() does not block, so the answer can come after the selection has moved; then the
        // addresses differ and nothing is removed.
        const auto selected = devices_.selectedDevice();
        if (clicked == remove && selected && selected->address() == address) devices_.removeSelectedDevice();
    });
    box->open();
}

void DevicesPane::showContextMenu(const QPoint& position) {
    QListWidgetItem* item = list_->itemAt(position);
    if (!item) return;
    // Selects the item first, by way of currentRowChanged, because the actions below work on the
    // selected device, not on the item clicked.
    list_->setCurrentItem(item);
    auto* menu = new QMenu(this);
    menu->setObjectName("DeviceMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Connect"), this, [this] { devices_.connectToSelectedDevice(); });
    menu->addAction(tr("Rename"), this, [this] {
        nameField_->setFocus(Qt::OtherFocusReason);
        nameField_->selectAll();
    });
    menu->addSeparator();
    menu->addAction(tr("Remove…"), this, &DevicesPane::askToRemoveSelectedDevice);
    // The position is in the viewport's coordinates, not the list's. popup() returns at once,
    // which is why the menu deletes itself on closing.
    menu->popup(list_->viewport()->mapToGlobal(position));
}

bool DevicesPane::eventFilter(QObject* watched, QEvent* event) {
    // Keys are taken over only while a device is selected; returning true keeps the list from
    // acting on them too.
    if (watched != list_ || event->type() != QEvent::KeyPress || !devices_.selectedDevice()) return QWidget::eventFilter(watched, event);
    switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: devices_.connectToSelectedDevice(); return true;
        case Qt::Key_Delete:
        case Qt::Key_Backspace: askToRemoveSelectedDevice(); return true;
        default: return QWidget::eventFilter(watched, event);
    }
}

}  // namespace morvala::ui
