#pragma once

#include <QWidget>

#include "Foundation/Observation.h"

class QCheckBox;
class QLabel;

namespace morvala {
class BluetoothSetupSwitch;
}

namespace morvala::ui {

// The switch "Let devices connect to this keyboard by themselves" with its trade-off, what
// stands in the way and what the set-up helper last did; on the General pane and the wizard.
class BluetoothSetupView final : public QWidget, private Observer {
public:
    explicit BluetoothSetupView(BluetoothSetupSwitch& setupSwitch, QWidget* parent = nullptr);
    ~BluetoothSetupView() override;

    QCheckBox* checkBox() const { return checkBox_; }
    QLabel* note() const { return note_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Wrapped lines get their height from the width they have, wherever the view is laid out.
    void fitLabels();
    void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) override;
    void showState();

    BluetoothSetupSwitch& switch_;
    QCheckBox* checkBox_;
    QLabel* tradeOff_;
    QLabel* note_;
};

}  // namespace morvala::ui
