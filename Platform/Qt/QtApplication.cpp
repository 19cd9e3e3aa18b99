#include "Platform/Qt/QtApplication.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

namespace morvala::ui {

bool QtApplication::sendAction(const std::string& action) {
    QWidget* target = QApplication::focusWidget();
    if (!target || action.empty()) return false;
    const std::string slot = action.back() == ':' ? action.substr(0, action.size() - 1) : action;
    return QMetaObject::invokeMethod(target, slot.c_str());
}

void QtApplication::dispatchEvent(const Event&) {}

bool QtApplication::isActive() const { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void QtApplication::activateIgnoringOtherApps(bool) {
    // The desktop decides whether a program may take the focus; asking is all a client can do.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        window->raise();
        window->activateWindow();
    }
}

void QtApplication::terminate() {
    if (terminating_) return;
    terminating_ = true;
    if (willTerminate_) willTerminate_();
    // exit, not quit: quit first closes every window, which would count as the user closing an
    // alert that is up.
    QCoreApplication::exit(0);
}

}  // namespace morvala::ui
