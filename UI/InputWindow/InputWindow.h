#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QPointF>
#include <QTimer>
#include <QWidget>

#include "Agent/InputView.h"
#include "Agent/InputWindowAccess.h"
#include "Layers/LayerTree.h"
#include "UI/InputWindow/Pictures.h"
#include "Platform/Linux/X11/XKeyboardGrab.h"
#include "Platform/Qt/KeyEventTranslator.h"

namespace morvala {

class Bundle;
class Config;
class Dispatch;
class InputApplication;
class InputController;

// The borderless floating window that holds the keyboard while a device is connected. Its key
// events go to the agent's event dispatch; losing the keyboard ends the connection. It paints
// its view's layers, and repaints only while they animate.
class InputWindow final : public QWidget, public InputWindowAccess, public InputViewWindow {
    Q_OBJECT
public:
    // The view inside observes the controller and the store's "DarkMode", times its
    // animations on the dispatch clock and loads its pictures from the agent's bundle.
    // While key it holds the whole keyboard, so that the desktop's media keys stay quiet; the
    // global hot keys get their keys from it meanwhile.
    struct Parts {
        InputApplication& application;
        InputController& controller;
        Dispatch& dispatch;
        Config& config;
        const Bundle& bundle;
        lnx::GrabbedKeyHandler& hotKeys;
    };

    // Registers itself as the application's input window and as the controller's window.
    explicit InputWindow(Parts parts);
    ~InputWindow() override;

    // Key from the moment it is shown in front: the desktop hands the keyboard over a moment
    // later, and a connection made meanwhile must find its window key.
    bool isKeyWindow() const override;
    // Hidden as soon as hide() starts, before Qt hands the keyboard on.
    bool isVisible() const override { return QWidget::isVisible() && !isHidden(); }
    InputView* contentView() override { return view_.get(); }
    InputController* nextResponder() override { return &controller_; }

    void showWindow() override;
    void hideWindow() override { hide(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a key for the device

private:
    void sendKeyEvent(const QKeyEvent& event);
    void sendModifiersReleasedMeanwhile();
    void keyNotGiven();
    // Asks for a paint of what the animations have moved since the last one.
    void nextFrame();
    // The active grab of the keyboard while key; asked for again until given.
    void holdKeyboard();
    void releaseKeyboard();
    void followFocus(std::uint8_t type, std::uint8_t mode);

    InputApplication& application_;
    InputController& controller_;
    lnx::GrabbedKeyHandler& hotKeys_;
    lnx::XKeyboardGrab grab_;
    QTimer grabRetry_;  // runs while key and the keyboard is grabbed by another client
    Pictures pictures_;
    KeyEventTranslator keys_;
    std::unique_ptr<InputView> view_;
    // A child named "frameTimer": the one thing that repaints without being asked.
    QTimer frameTimer_{this};
    std::optional<std::vector<layers::RenderedLayer>> shown_;  // what the window shows, once painted
    std::optional<std::vector<layers::RenderedLayer>> frame_;  // the next frame, asked for and not yet painted
    QTimer keyRequest_;  // runs while the keyboard is asked for and not yet given
    QPointF dragOffset_;
    bool wasKey_ = false;
    // A global hot key grabs the keyboard while it is held: the window loses the focus only
    // for that moment and gets it back, so that loss is no resignation.
    bool keyboardGrabbed_ = false;
    bool modifiersToFollow_ = false;
};

}  // namespace morvala
