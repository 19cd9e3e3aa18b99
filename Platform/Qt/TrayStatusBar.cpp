#include "Platform/Qt/TrayStatusBar.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

#include "Foundation/Log.h"
#include "Platform/Qt/TrayIconEngine.h"

namespace morvala::ui {

namespace {

// Panels ask for these sizes; one rendering each keeps the picture sharp.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64};
// The least contrast a tray's own foreground must have on the panel to be taken (WCAG 2's
// figure for graphical objects).
constexpr double kMinimumContrast = 3.0;
// Device items sit one level in under the header; a tray menu has no indentation of its own.
const QString kIndentation = QStringLiteral("    ");

QString displayText(const std::string& title, int indentationLevel) {
    QString text = QString::fromStdString(title);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));  // a title is no mnemonic
    return kIndentation.repeated(std::max(indentationLevel, 0)) + text;
}

}  // namespace

class QtMenuItem final : public MenuItem {
public:
    QtMenuItem(QAction* action, std::string title, const QtMenu::HotKeyText& hotKeyText)
        : action_(action), title_(std::move(title)), hotKeyText_(hotKeyText) {}

    std::string title() const override { return title_; }
    void setTitle(const std::string& title) override {
        title_ = title;
        show();
    }
    Value representedObject() const override { return representedObject_; }
    void setRepresentedObject(Value object) override { representedObject_ = std::move(object); }
    void setIndentationLevel(int level) override {
        indentation_ = level;
        show();
    }
    void setHotKey(const Value& hotKey) override {
        hotKey_ = hotKey.count() > 0 && hotKeyText_ ? hotKeyText_(hotKey) : QString();
        show();
    }

    QAction* action() const { return action_; }

private:
    // Text after a tab goes to the menu's shortcut column.
    void show() { action_->setText(displayText(title_, indentation_) + (hotKey_.isEmpty() ? QString() : QLatin1Char('\t') + hotKey_)); }

    QAction* action_;  // owned by the menu
    std::string title_;
    const QtMenu::HotKeyText& hotKeyText_;
    Value representedObject_;
    QString hotKey_;
    int indentation_ = 0;
};

QtMenu::QtMenu(Dispatch& dispatch, HotKeyText hotKeyText)
    : dispatch_(dispatch), hotKeyText_(std::move(hotKeyText)), menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName(QStringLiteral("statusMenu"));
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
        if (delegate_) delegate_->menuNeedsUpdate(*this);
    });
}

QtMenu::~QtMenu() = default;

std::shared_ptr<MenuItem> QtMenu::itemAtIndex(std::size_t index) const {
    return index < items_.size() ? items_[index] : nullptr;
}

std::shared_ptr<QtMenuItem> QtMenu::insertAction(QAction* action, const std::string& title, std::size_t index) {
    index = std::min(index, items_.size());
    auto item = std::make_shared<QtMenuItem>(action, title, hotKeyText_);
    QAction* before = index < items_.size() ? items_[index]->action() : nullptr;
    menu_->insertAction(before, action);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), item);
    return item;
}

std::shared_ptr<MenuItem> QtMenu::insertItemWithTitle(const std::string& title, Action action, const std::string& keyEquivalent,
                                                      std::size_t index) {
    auto* qaction = new QAction(displayText(title, 0), menu_.get());
    if (!keyEquivalent.empty()) {
        // Shown as the menu's own shortcut; a tray menu has the keyboard only while it is open.
        qaction->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + QString::fromStdString(keyEquivalent)));
        qaction->setShortcutContext(Qt::WidgetShortcut);
    }
    auto item = insertAction(qaction, title, index);
    if (action) {
        std::weak_ptr<QtMenuItem> weak = item;
        connect(qaction, &QAction::triggered, this, [this, weak, action = std::move(action)] {
            // After the menu has closed, so that an action may open a modal alert.
            dispatch_.mainQueue().async([weak, action] {
                if (auto chosen = weak.lock()) action(*chosen);
            });
        });
    } else {
        qaction->setEnabled(false);  // an item without an action, such as the header
    }
    return item;
}

std::shared_ptr<MenuItem> QtMenu::insertSeparatorAtIndex(std::size_t index) {
    auto* separator = new QAction(menu_.get());
    separator->setSeparator(true);
    return insertAction(separator, {}, index);
}

void QtMenu::removeItem(const std::shared_ptr<MenuItem>& item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    QAction* action = (*it)->action();
    menu_->removeAction(action);
    action->deleteLater();  // it may be the action being triggered right now
    items_.erase(it);
}

TrayStatusItem::TrayStatusItem(const Bundle& bundle, const TrayLook& look)
    : bundle_(bundle), look_(look), tray_(std::make_unique<QSystemTrayIcon>()) {
    tray_->setToolTip(QApplication::applicationDisplayName());
    // The menu opens on a left click as well: the icon has nothing else to do.
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (menu_ && (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick))
            menu_->menu()->popup(QCursor::pos());
    });
    qApp->installEventFilter(this);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        Log::info("No system tray is available yet; the menu icon appears once the desktop offers one");
}

TrayStatusItem::~TrayStatusItem() { qApp->removeEventFilter(this); }

void TrayStatusItem::setImage(const std::string& imageName, bool isTemplate) {
    imageName_ = imageName;
    template_ = isTemplate;
    paintImage();
    tray_->show();
}

void TrayStatusItem::setToolTip(const std::string& text) { tray_->setToolTip(QString::fromStdString(text)); }

void TrayStatusItem::setMenu(Menu* menu) {
    menu_ = dynamic_cast<QtMenu*>(menu);
    tray_->setContextMenu(menu_ ? menu_->menu() : nullptr);
}

bool TrayStatusItem::eventFilter(QObject* watched, QEvent* event) {
    // A template image follows the desktop's light or dark look.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && template_) paintImage();
    return QObject::eventFilter(watched, event);
}

void TrayStatusItem::paintImage() {
    const auto svg = bundle_.contentsOfResource(imageName_, "svg");
    if (!svg) {
        Log::info("The image '%@' is missing from the bundle", imageName_);
        return;
    }
    const QByteArray drawing = QByteArray::fromStdString(*svg);
    if (template_) {
        tray_->setIcon(QIcon(new TrayIconEngine(drawing, look_.iconThemeName, [this] { return tint(); })));
        return;
    }
    QSvgRenderer renderer(drawing);
    QIcon icon;
    for (const int size : kIconSizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    tray_->setIcon(icon);
}

QColor TrayStatusItem::tint() const {
    const QRect where = tray_->geometry();
    // Not in a tray on the screen: the desktop's text colour.
    const QColor panelText = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    if (!where.isValid()) return panelText;
    const auto background = look_.backgroundAround ? look_.backgroundAround(where) : std::nullopt;
    if (const auto own = look_.trayForeground ? look_.trayForeground() : std::nullopt) {
        if (!background || contrastRatio(*own, *background) >= kMinimumContrast) return *own;
    }
    return background ? contrastingTint(*background) : panelText;
}

std::shared_ptr<StatusItem> TrayStatusBar::statusItemWithLength(double) {
    // The panel sizes its icons itself.
    auto item = std::make_shared<TrayStatusItem>(bundle_, look_);
    items_.push_back(item);
    return item;
}

void TrayStatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    (*it)->trayIcon().hide();
    items_.erase(it);
}

}  // namespace morvala::ui
