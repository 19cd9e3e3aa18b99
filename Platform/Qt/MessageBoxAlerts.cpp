#include "Platform/Qt/MessageBoxAlerts.h"

#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace morvala::ui {

namespace {

QMessageBox::Icon iconOf(AlertStyle style) {
    switch (style) {
        case AlertStyle::Warning:
            return QMessageBox::Warning;
        case AlertStyle::Informational:
            return QMessageBox::Information;
        case AlertStyle::Critical:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

std::size_t MessageBoxAlerts::runModal(const AlertContent& alert) {
    // Over the program's window when one is up: transient for it, centred on it, and without a
    // taskbar entry of its own.
    QMessageBox box(parent_ ? parent_() : nullptr);
    box.setObjectName(QStringLiteral("alert"));
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setIcon(iconOf(alert.style));
    box.setText(QString::fromStdString(alert.messageText));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    box.setWindowModality(Qt::ApplicationModal);
    // The agent has no window of its own in front: the question must not hide behind others.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);

    std::vector<QPushButton*> buttons;
    for (const std::string& title : alert.buttons) {
        // Roles keep the order as given.
        const auto role = buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(QString::fromStdString(title), role));
    }
    if (buttons.empty()) buttons.push_back(box.addButton(QMessageBox::Ok));
    QPushButton* defaultButton = buttons.at(std::min(alert.defaultButton, buttons.size() - 1));
    box.setDefaultButton(defaultButton);
    defaultButton->setFocus();  // Space presses the focused button
    // Escape and the window's close button choose the last button, as Cancel would.
    box.setEscapeButton(buttons.back());

    if (box.parentWidget() && dialogWillShow_) dialogWillShow_(box);
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return i;
    }
    // No button: the program's termination ended the box's loop (Escape and the close button
    // count as the last button).
    return kNoAnswer;
}

}  // namespace morvala::ui
