#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QObject>
#include <QRect>
#include <QString>

#include "Platform/Bundle.h"
#include "Platform/Dispatch.h"
#include "Platform/StatusBar.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace morvala::ui {

class QtMenuItem;

// A status menu as a Qt popup menu. The delegate updates it each time it is about to open;
// a chosen item's action runs on the main queue once the menu has closed. An item's hot key is
// shown in the menu's shortcut column, written by `hotKeyText`.
class QtMenu final : public QObject, public Menu {
public:
    using HotKeyText = std::function<QString(const Value& hotKey)>;
    QtMenu(Dispatch& dispatch, HotKeyText hotKeyText);
    ~QtMenu() override;

    std::size_t numberOfItems() const override { return items_.size(); }
    std::shared_ptr<MenuItem> itemAtIndex(std::size_t index) const override;
    std::shared_ptr<MenuItem> insertItemWithTitle(const std::string& title, Action action, const std::string& keyEquivalent,
                                                  std::size_t index) override;
    std::shared_ptr<MenuItem> insertSeparatorAtIndex(std::size_t index) override;
    void removeItem(const std::shared_ptr<MenuItem>& item) override;
    void setDelegate(MenuDelegate* delegate) override { delegate_ = delegate; }

    QMenu* menu() const { return menu_.get(); }

private:
    std::shared_ptr<QtMenuItem> insertAction(QAction* action, const std::string& title, std::size_t index);

    Dispatch& dispatch_;
    HotKeyText hotKeyText_;
    std::unique_ptr<QMenu> menu_;
    std::vector<std::shared_ptr<QtMenuItem>> items_;
    MenuDelegate* delegate_ = nullptr;
};

// What the tray is like where the icon sits, for a one-colour icon; either answer may be none.
struct TrayLook {
    // The icon's name in the desktop's icon theme (a symbolic icon).
    QString iconThemeName;
    // The colour the tray asks its icons to draw in.
    std::function<std::optional<QColor>()> trayForeground;
    // The panel's colour around a rectangle of the screen.
    std::function<std::optional<QColor>(const QRect&)> backgroundAround;
};

// The status item as a system-tray icon: a StatusNotifierItem where the desktop runs a
// watcher, else an icon in the X11 system tray. Either click opens the menu. A template image
// is named to the desktop by its theme name, and painted in a colour that stands out on the
// tray: the tray's own foreground, else light or dark against the panel around it.
class TrayStatusItem final : public QObject, public StatusItem {
public:
    TrayStatusItem(const Bundle& bundle, const TrayLook& look);
    ~TrayStatusItem() override;

    void setImage(const std::string& imageName, bool isTemplate) override;
    void setMenu(Menu* menu) override;
    void setToolTip(const std::string& text) override;

    QSystemTrayIcon& trayIcon() const { return *tray_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintImage();
    QColor tint() const;

    const Bundle& bundle_;
    const TrayLook& look_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    QtMenu* menu_ = nullptr;
    std::string imageName_;
    bool template_ = false;
};

// The desktop's system tray.
class TrayStatusBar final : public StatusBar {
public:
    TrayStatusBar(const Bundle& bundle, TrayLook look) : bundle_(bundle), look_(std::move(look)) {}
    std::shared_ptr<StatusItem> statusItemWithLength(double length) override;
    void removeStatusItem(const std::shared_ptr<StatusItem>& item) override;

private:
    const Bundle& bundle_;
    TrayLook look_;
    std::vector<std::shared_ptr<TrayStatusItem>> items_;
};

}  // namespace morvala::ui
