#include "UI/InputWindow/InputWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include "Agent/InputApplication.h"
#include "Agent/InputController.h"

namespace morvala {

namespace {

// The view's layout needs about 220 points of height for picture, title and error line.
constexpr QSize kWindowSize{280, 220};

}  // namespace

InputWindow::InputWindow(Parts parts)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      application_(parts.application),
      controller_(parts.controller) {
    setWindowTitle(QStringLiteral("Morvala"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(kWindowSize);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    application_.setInputWindow(this);
    controller_.setWindow(this);
    controller_.awakeFromNib();
}

InputWindow::~InputWindow() {
    if (application_.inputWindow() == this) application_.setInputWindow(nullptr);
    if (controller_.window() == this) controller_.setWindow(nullptr);
}

bool InputWindow::isKeyWindow() const { return QWidget::isVisible() && isActiveWindow(); }

void InputWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    const bool key = isActiveWindow();
    if (wasKey_ && !key) controller_.windowDidResignKey();
    wasKey_ = key;
}

}  // namespace morvala
