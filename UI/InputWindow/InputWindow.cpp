#include "UI/InputWindow/InputWindow.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "Agent/InputApplication.h"
#include "Agent/InputController.h"
#include "UI/InputWindow/FrameDamage.h"
#include "UI/InputWindow/LayerPainter.h"

namespace morvala {

namespace {

// The view's layout needs about 220 points of height for picture, title and error line.
constexpr QSize kWindowSize{280, 220};
// About one frame of a 60 Hz display.
constexpr int kFrameIntervalMs = 16;
// How long the desktop may take to give the shown window the keyboard.
constexpr int kKeyRequestMs = 1000;
// How often to ask again for the whole keyboard while another client grabs it (a hot key held).
constexpr int kGrabRetryMs = 100;

xcb_connection_t* displayConnection() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

InputWindow::InputWindow(Parts parts)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      application_(parts.application),
      controller_(parts.controller),
      hotKeys_(parts.hotKeys),
      grab_(displayConnection()),
      pictures_(parts.bundle) {
    setWindowTitle(QStringLiteral("Morvala"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kWindowSize);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    frameTimer_.setObjectName(QStringLiteral("frameTimer"));
    frameTimer_.setSingleShot(true);
    frameTimer_.setInterval(kFrameIntervalMs);
    connect(&frameTimer_, &QTimer::timeout, this, &InputWindow::nextFrame);
    keyRequest_.setSingleShot(true);
    keyRequest_.setInterval(kKeyRequestMs);
    connect(&keyRequest_, &QTimer::timeout, this, &InputWindow::keyNotGiven);
    grabRetry_.setSingleShot(true);
    grabRetry_.setInterval(kGrabRetryMs);
    connect(&grabRetry_, &QTimer::timeout, this, [this] {
        if (isActiveWindow()) holdKeyboard();
    });

    application_.setInputWindow(this);
    controller_.setWindow(this);
    controller_.awakeFromNib();
    view_ = std::make_unique<InputView>(InputView::Parts{parts.dispatch, controller_, parts.config, parts.bundle, *this},
                                        layers::Size{double(kWindowSize.width()), double(kWindowSize.height())});
    view_->layerContext().setNeedsDisplayHandler([this] {
        // A change of the model may be one no frame can see (a text, a picture), and may free a
        // layer the trees kept refer to: the next paint is whole and starts them anew.
        frame_.reset();
        shown_.reset();
        update();
    });
}

InputWindow::~InputWindow() {
    view_->layerContext().setNeedsDisplayHandler({});
    if (application_.inputWindow() == this) application_.setInputWindow(nullptr);
    if (controller_.window() == this) controller_.setWindow(nullptr);
}

bool InputWindow::isKeyWindow() const { return isVisible() && (isActiveWindow() || keyRequest_.isActive()); }

void InputWindow::showWindow() {
    show();
    raise();
    activateWindow();
    if (!isActiveWindow()) keyRequest_.start();
}

void InputWindow::keyNotGiven() {
    // Refused (another program holds the keyboard): as if the keyboard had gone elsewhere.
    if (!isActiveWindow()) controller_.windowDidResignKey();
}

void InputWindow::nextFrame() {
    const double now = view_->layerContext().now();
    std::vector<layers::RenderedLayer> tree = layers::renderTree(view_->layer(), now);
    // Only what moved is painted: a frame of the typing dots touches a few rows, which keeps it
    // short and the key events behind it waiting little.
    const QRegion damage = shown_ ? frameDamage(*shown_, tree, height(), rect()) : QRegion(rect());
    if (damage.isEmpty()) {
        if (view_->layer().animatingAt(now)) frameTimer_.start();
        return;
    }
    frame_ = std::move(tree);
    update(damage);
}

void InputWindow::paintEvent(QPaintEvent* event) {
    const double now = view_->layerContext().now();
    const bool whole = (QRegion(rect()) - event->region()).isEmpty();
    // What the window shows stays one tree throughout: the frame whose damage this paint covers,
    // or the tree already shown where only part of the window is painted again.
    std::vector<layers::RenderedLayer> tree;
    if (frame_)
        tree = std::move(*frame_);
    else if (!whole && shown_)
        tree = *shown_;
    else
        tree = layers::renderTree(view_->layer(), now);
    frame_.reset();
    QPainter painter(this);
    paintLayers(painter, tree, height(), pictures_, event->region());
    shown_ = std::move(tree);
    if (view_->layer().animatingAt(now))
        frameTimer_.start();
    else
        frameTimer_.stop();
}

void InputWindow::holdKeyboard() {
    if (grab_.held() || !isVisible()) return;
    if (grab_.grab(static_cast<std::uint32_t>(winId())) != lnx::XKeyboardGrab::Result::kHeld) grabRetry_.start();
}

void InputWindow::releaseKeyboard() {
    grabRetry_.stop();
    grab_.release();
}

void InputWindow::hideEvent(QHideEvent* event) {
    frameTimer_.stop();
    frame_.reset();
    shown_.reset();
    keyRequest_.stop();
    releaseKeyboard();
    QWidget::hideEvent(event);
}

void InputWindow::keyPressEvent(QKeyEvent* event) { sendKeyEvent(*event); }

void InputWindow::keyReleaseEvent(QKeyEvent* event) { sendKeyEvent(*event); }

void InputWindow::sendKeyEvent(const QKeyEvent& event) {
    for (const Event& translated : keys_.translate(event)) application_.sendEvent(translated);
}

void InputWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragOffset_ = event->globalPosition() - QPointF(pos());
}

void InputWindow::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) move((event->globalPosition() - dragOffset_).toPoint());
}

void InputWindow::sendModifiersReleasedMeanwhile() {
    for (const Event& released : keys_.modifiersReleasedMeanwhile()) application_.sendEvent(released);
}

bool InputWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType == "xcb_generic_event_t") {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            // Under the window's grab the hot keys' combinations come here: they are theirs, not the device's.
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            if (grab_.held() && hotKeys_.takeGrabbedKey(key->detail, key->state, type == XCB_KEY_PRESS)) return true;
        } else if (type == XCB_FOCUS_OUT || type == XCB_FOCUS_IN) {
            followFocus(type, reinterpret_cast<const xcb_focus_in_event_t*>(event)->mode);
        }
    }
    return QWidget::nativeEvent(eventType, message, result);
}

void InputWindow::followFocus(std::uint8_t type, std::uint8_t mode) {
    if (type == XCB_FOCUS_OUT) {
        // Another client's grab takes the keyboard for a moment. While the window holds its own
        // grab, no other can start: the focus moving then is a real loss.
        if (mode == XCB_NOTIFY_MODE_GRAB || mode == XCB_NOTIFY_MODE_WHILE_GRABBED) keyboardGrabbed_ = true;
        if (mode == XCB_NOTIFY_MODE_NORMAL || (mode == XCB_NOTIFY_MODE_WHILE_GRABBED && grab_.held())) keyboardGrabbed_ = false;
        return;
    }
    // The grab's client heard what was released meanwhile; the device must hear it too, once
    // the window is key again.
    if (mode == XCB_NOTIFY_MODE_UNGRAB) {
        if (isActiveWindow()) {
            sendModifiersReleasedMeanwhile();
            holdKeyboard();
        } else {
            modifiersToFollow_ = true;
            activateWindow();
        }
    }
    keyboardGrabbed_ = false;
}

void InputWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    const bool key = isActiveWindow();
    if (key) {
        keyRequest_.stop();
        holdKeyboard();
    }
    if (key && modifiersToFollow_) {
        modifiersToFollow_ = false;
        sendModifiersReleasedMeanwhile();
    }
    if (!key && keyboardGrabbed_) return;
    if (wasKey_ && !key) {
        releaseKeyboard();
        // Keys released in the window that took the keyboard never come back here as releases.
        keys_.forgetHeldKeys();
        controller_.windowDidResignKey();
    }
    wasKey_ = key;
}

}  // namespace morvala
