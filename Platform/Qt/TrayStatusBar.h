#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "Platform/Bundle.h"
#include "Platform/Dispatch.h"
#include "Platform/StatusBar.h"

class QMenu;
class QSystemTrayIcon;

namespace morvala::ui {

class QtMenuItem;

// A status menu as a Qt popup menu. The delegate updates it each time it is about to open;
// a chosen item's action runs on the main queue once the menu has closed.
class QtMenu final : public QObject, public Menu {
public:
    explicit QtMenu(Dispatch& dispatch);
    ~QtMenu() override;

    std::size_t numberOfItems() const override { return items_.size(); }
    std::shared_ptr<MenuItem> itemAtIndex(std::size_t index) const override;
    std::shared_ptr<MenuItem> insertItemWithTitle(const std::string& title, Action action, const std::string& keyEquivalent,
                                                  std::size_t index) override;
    void removeItem(const std::shared_ptr<MenuItem>& item) override;
    void setDelegate(MenuDelegate* delegate) override { delegate_ = delegate; }

    QMenu* menu() const { return menu_.get(); }

private:
    Dispatch& dispatch_;
    std::unique_ptr<QMenu> menu_;
    std::vector<std::shared_ptr<QtMenuItem>> items_;
    MenuDelegate* delegate_ = nullptr;
};

// The status item as a system-tray icon: a StatusNotifierItem where the desktop runs a
// watcher, else an icon in the X11 system tray. Either click opens the menu.
class TrayStatusItem final : public QObject, public StatusItem {
public:
    explicit TrayStatusItem(const Bundle& bundle);
    ~TrayStatusItem() override;

    void setImage(const std::string& imageName, bool isTemplate) override;
    void setMenu(Menu* menu) override;

    QSystemTrayIcon& trayIcon() const { return *tray_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintImage();

    const Bundle& bundle_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    QtMenu* menu_ = nullptr;
    std::string imageName_;
    bool template_ = false;
};

// The desktop's system tray.
class TrayStatusBar final : public StatusBar {
public:
    explicit TrayStatusBar(const Bundle& bundle) : bundle_(bundle) {}
    std::shared_ptr<StatusItem> statusItemWithLength(double length) override;
    void removeStatusItem(const std::shared_ptr<StatusItem>& item) override;

private:
    const Bundle& bundle_;
    std::vector<std::shared_ptr<TrayStatusItem>> items_;
};

}  // namespace morvala::ui
