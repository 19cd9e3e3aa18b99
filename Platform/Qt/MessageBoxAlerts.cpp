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
    QMessageBox box;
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
        // The first button is the default one; roles keep the order as given.
        const auto role = buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(QString::fromStdString(title), role));
    }
    if (buttons.empty()) buttons.push_back(box.addButton(QMessageBox::Ok));
    box.setDefaultButton(buttons.front());
    // Escape and the window's close button choose the last button, as Cancel would.
    box.setEscapeButton(buttons.back());

    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return i;
    }
    return buttons.size() - 1;
}

}  // namespace morvala::ui
