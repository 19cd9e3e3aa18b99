#pragma once

#include <QWidget>

#include <functional>

#include "Foundation/Observation.h"
#include "Preferences/PreferencesWindow.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextBrowser;

namespace morvala {
class BluetoothSetupSwitch;
class Bundle;
class Wizard;
}

namespace morvala::ui {

// The setup wizard's window: its heading bound to the wizard's title, the page of its step, and
// Back, Next and Done. Built the first time it is shown.
class SetupWizardWindow final : public QWidget, public WizardWindow, private Observer {
public:
    // `windowWillClose` runs whenever the window closes, by any means. A dialog of `parent`:
    // transient for it, so that the window manager centres it there.
    SetupWizardWindow(Wizard& wizard, const Bundle& bundle, BluetoothSetupSwitch& setupSwitch, std::function<void()> windowWillClose,
                      QWidget* parent = nullptr);
    ~SetupWizardWindow() override;

    bool isLoaded() const override { return loaded_; }
    bool isVisible() const override { return QWidget::isVisible(); }
    void showWindow() override;

    QLabel* heading() const { return heading_; }
    QStackedWidget* pages() const { return pages_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* nextButton() const { return next_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape closes; Return and Enter press Next, or Done on the last page.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void windowDidLoad();
    // A picture beside a heading, a text and an optional control under them.
    QWidget* makePage(const char* picture, const QString& heading, const QString& text, QWidget* extra = nullptr);
    void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) override;
    void showStep();

    Wizard& wizard_;
    const Bundle& bundle_;
    BluetoothSetupSwitch& setupSwitch_;
    std::function<void()> windowWillClose_;
    bool loaded_ = false;
    QLabel* heading_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QTextBrowser* helpTextView_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* done_ = nullptr;
};

}  // namespace morvala::ui
