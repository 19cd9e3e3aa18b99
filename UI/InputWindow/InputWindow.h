#pragma once

#include <QWidget>

#include "Agent/InputWindowAccess.h"

namespace morvala {

class Bundle;
class Config;
class Dispatch;
class InputApplication;
class InputController;

// The borderless floating window that holds the keyboard while a device is connected. Its key
// events go to the agent's event dispatch; losing the keyboard ends the connection.
class InputWindow final : public QWidget, public InputWindowAccess {
    Q_OBJECT
public:
    // The view inside observes the controller and the store's "DarkMode", times its
    // animations on the dispatch clock and loads its pictures from the agent's bundle.
    struct Parts {
        InputApplication& application;
        InputController& controller;
        Dispatch& dispatch;
        Config& config;
        const Bundle& bundle;
    };

    // Registers itself as the application's input window and as the controller's window.
    explicit InputWindow(Parts parts);
    ~InputWindow() override;

    bool isKeyWindow() const override;
    // Hidden as soon as hide() starts, before Qt hands the keyboard on.
    bool isVisible() const override { return QWidget::isVisible() && !isHidden(); }
    InputViewAccess* contentView() override { return nullptr; }
    InputController* nextResponder() override { return &controller_; }

protected:
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a key for the device

private:
    InputApplication& application_;
    InputController& controller_;
    bool wasKey_ = false;
};

}  // namespace morvala
