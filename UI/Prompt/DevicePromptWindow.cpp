/*
 * Shows the prompt for a connecting host and turns what the user does into calls on the
 * controller. show() reads the host from the controller, fills in the name and picture, and then
 * places, raises and activates the window. Button clicks, including those made from the keyboard,
 * go to doAccept or doIgnore; closing and activation changes are reported from the event handlers.
 * The controller is held by reference and must outlive the window.
 */
#include "UI/Prompt/DevicePromptWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "Agent/DeviceAlertController.h"
#include "Foundation/HotKeyDictionary.h"
#include "Platform/Bundle.h"
#include "UI/Controls/ShortcutRecorder.h"

namespace morvala::ui {

namespace {

constexpr QSize kPictureSize(120, 92);  // the input window's picture, 180 x 138, scaled down

// The type's picture for this palette, as the input window names it: dark backgrounds take
// the "Black" theme's picture. A null pixmap when the bundle has none.
QPixmap pictureOfType(const Bundle& bundle, const std::string& type, bool dark) {
    // For example, type "iphone" on a dark palette asks for "iphoneIconBlack".
    const auto svg = bundle.contentsOfResource(type + "Icon" + (dark ? "Black" : "White"), "svg");
    if (!svg) return {};
    QSvgRenderer renderer(QByteArray::fromStdString(*svg));
    if (!renderer.isValid()) return {};
    // Twice the pixels at a ratio of 2 keeps the picture sharp on dense screens: 240 x 184 pixels,
    // still painted in 120 x 92 coordinates.
    QPixmap pixmap(kPictureSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSizeF size = renderer.defaultSize().scaled(kPictureSize, Qt::KeepAspectRatio);
    // Centres what the aspect ratio leaves over: a square drawing becomes 92 x 92 and starts 14
    // from the left.
    renderer.render(&painter, QRectF(QPointF((kPictureSize.width() - size.width()) / 2, (kPictureSize.height() - size.height()) / 2), size));
    return pixmap;
}

// Lightness runs from 0 to 255, so 128 splits it in the middle: a window colour of #202020 gives
// 32 and counts as dark.
bool paletteIsDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

}  // namespace

DevicePromptWindow::DevicePromptWindow(DeviceAlertController& controller, const Bundle& bundle, QWidget* parent)
    : QWidget(parent, Qt::Dialog), controller_(controller), bundle_(bundle), picture_(new QLabel), name_(new QLabel),
      recorder_(new ShortcutRecorder), accept_(new QPushButton(tr("Accept"))), ignore_(new QPushButton(tr("Ignore"))) {
    setWindowTitle(tr("Incoming connection"));
    picture_->setObjectName("picture");
    name_->setObjectName("hostName");
    recorder_->setObjectName("hotKey");
    accept_->setObjectName("accept");
    ignore_->setObjectName("ignore");
    // The fixed size keeps the picture's space in the layout even when the pixmap is null.
    picture_->setFixedSize(kPictureSize);
    picture_->setAlignment(Qt::AlignCenter);
    QFont bold = name_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    name_->setFont(bold);
    name_->setTextFormat(Qt::PlainText);  // the remote side chose the name
    name_->setWordWrap(true);
    auto* explanation = new QLabel(tr("wants to use this computer as its keyboard. Accept it to add it to your devices, "
                                      "with a hot key that connects it if you like."));
    explanation->setWordWrap(true);

    auto* text = new QVBoxLayout;
    text->addWidget(name_);
    text->addWidget(explanation);
    auto* form = new QFormLayout;
    form->addRow(tr("Hot key:"), recorder_);
    text->addLayout(form);
    text->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picture_, 0, Qt::AlignTop);
    top->addLayout(text, 1);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(ignore_, QDialogButtonBox::RejectRole);
    buttons->addButton(accept_, QDialogButtonBox::AcceptRole);
    accept_->setDefault(true);
    // The widgets and inner layouts start without a parent; joining the layout installed on this
    // window gives them one, and with it their owner.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    setMinimumWidth(460);

    connect(accept_, &QPushButton::clicked, this, [this] { controller_.doAccept(); });
    connect(ignore_, &QPushButton::clicked, this, [this] { controller_.doIgnore(); });
    connect(recorder_, &ShortcutRecorder::valueChanged, this, &DevicePromptWindow::recorderChanged);
}

void DevicePromptWindow::prepare() {
    // Changing a window flag hides a window that is on screen, so this belongs before show().
    setWindowFlag(Qt::WindowStaysOnTopHint, true);  // floating above normal windows
    recorder_->setAllowedModifierFlags(hot_key_dictionary::kModifierMask, 0, false);
    recorder_->setDrawsASCIIEquivalentOfShortcut(true);
    recorder_->setEnabled(true);
}

void DevicePromptWindow::clearRecorder() {
    recorder_->clearFocus();  // a recording lasts while the field has the focus
    recorder_->setObjectValue(Value());
}

void DevicePromptWindow::show() {
    // Comes before adjustSize, as the length of the name affects the size to be centred. A prompt
    // already visible gets the new host but stays where it is.
    showHost();
    if (!isVisible()) {
        // In the middle of the screen: the agent has no window of its own to be centred on.
        adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    // Recording starts when the person picks the field, not with the first key typed here.
    accept_->setFocus();
    // Qualified because a plain show() would call this override again without end.
    QWidget::show();
    raise();
    activateWindow();
}

// QWidget::close sends a close event, so the controller hears of this through closeEvent, just as
// when the user closes the window.
void DevicePromptWindow::close() { QWidget::close(); }

// This is a plain QWidget, without QDialog's handling of Escape and Return, so both are handled
// here. Only keys that the focused child leaves unhandled arrive.
void DevicePromptWindow::keyPressEvent(QKeyEvent* event) {
    // Enter on the numeric keypad carries KeypadModifier; without removing it, that key would not
    // count as unmodified.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        // click() takes the same route as the mouse, through the connected signal to the
        // controller.
        ignore_->click();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        // A focused Ignore takes the press; everything else accepts, the default.
        (ignore_->hasFocus() ? ignore_ : accept_)->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DevicePromptWindow::closeEvent(QCloseEvent* event) {
    controller_.windowWillClose();
    event->accept();
}

void DevicePromptWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) controller_.windowDidBecomeKey();
    else controller_.windowDidResignKey();
}

void DevicePromptWindow::showHost() {
    const auto channel = controller_.channel();
    // Without a channel the name is empty, and the picture is still chosen from the controller's
    // type.
    const std::string name = channel ? channel->device()->nameOrAddress() : std::string();
    name_->setText(QString::fromStdString(name));
    picture_->setPixmap(pictureOfType(bundle_, controller_.pictureTypeOfHost(), paletteIsDark(palette())));
}

void DevicePromptWindow::recorderChanged() {
    Value hotkey = controller_.hotkey();
    // Emptied before the check below, so a recorded value that is not a dictionary leaves no old
    // entries behind, and keys absent from a new one do not linger.
    hotkey.mutableDictionary().clear();
    const Value& recorded = recorder_->objectValue();
    if (!recorded.isDictionary()) return;
    for (const auto& [key, value] : recorded.dictionaryValue()) hotkey.set(key, value);
}

}  // namespace morvala::ui
