#pragma once

#include <QWidget>

#include "Agent/DeviceAlertWindow.h"

class QLabel;
class QPushButton;

namespace morvala {
class Bundle;
class DeviceAlertController;
}  // namespace morvala

namespace morvala::ui {

class ShortcutRecorder;

// The incoming-connection prompt: the host's name and the picture of the type derived from
// it, a field for the new device's hot key, and Accept and Ignore. It tells its controller of
// its buttons, of closing (by any means) and of gaining and losing the focus. Its parts are
// named "picture", "hostName", "hotKey", "accept" and "ignore".
class DevicePromptWindow final : public QWidget, public DeviceAlertWindow {
    Q_OBJECT

public:
    DevicePromptWindow(DeviceAlertController& controller, const Bundle& bundle, QWidget* parent = nullptr);

    void prepare() override;
    void clearRecorder() override;
    void show() override;
    void close() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Escape ignores the host; Return accepts it, unless Ignore has the focus.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showHost();
    // The recorder's value is bound to the controller's hot-key dictionary.
    void recorderChanged();

    DeviceAlertController& controller_;
    const Bundle& bundle_;
    QLabel* picture_;
    QLabel* name_;
    ShortcutRecorder* recorder_;
    QPushButton* accept_;
    QPushButton* ignore_;
};

}  // namespace morvala::ui
