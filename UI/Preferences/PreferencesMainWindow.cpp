/*
 * Builds a tab strip over a container and translates between its caller's terms and Qt's. Callers
 * give rectangles with y counted upward from the bottom of the screen and sizes that include the
 * window manager's frame; Qt counts y downward and sizes the content alone. A tab click only calls
 * the switchTab hook; showing a pane takes a call of showPane. paneView has the makePane hook
 * create a pane on first use and keeps it.
 */
#include "UI/Preferences/PreferencesMainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "UI/Preferences/ContainerView.h"
#include "UI/Preferences/PreferencesToolbarButton.h"

namespace morvala::ui {
namespace {

constexpr int kToolbarHeight = 72;

}  // namespace

PreferencesMainWindow::PreferencesMainWindow(const QIcon& general, const QIcon& devices, const QIcon& themes)
    : toolbar_(new QWidget), menuButton_(new QToolButton), container_(new ContainerView) {
    setObjectName("PreferencesWindow");
    setWindowTitle(tr("Morvala Preferences"));
    toolbar_->setFixedHeight(kToolbarHeight);
    auto* strip = new QHBoxLayout(toolbar_);
    strip->setContentsMargins(8, 4, 8, 0);
    strip->setSpacing(2);
    strip->addStretch();
    const std::array<std::pair<QString, QIcon>, 3> tabs{{{tr("General"), general}, {tr("Devices"), devices}, {tr("Themes"), themes}}};
    for (int tag = 0; tag < 3; ++tag) {
        buttons_[tag] = new PreferencesToolbarButton(tag, tabs[tag].first, tabs[tag].second);
        strip->addWidget(buttons_[tag], 0, Qt::AlignBottom);
        connect(buttons_[tag], &PreferencesToolbarButton::clicked, this, [this, tag] {
            // hooks_ is read at the time of the click, so it may be filled after construction;
            // until then a click calls nothing.
            if (hooks_.switchTab) hooks_.switchTab(tag);
        });
    }
    strip->addStretch();
    menuButton_->setIcon(QIcon::fromTheme("open-menu-symbolic", QIcon::fromTheme("application-menu")));
    menuButton_->setText(QStringLiteral("☰"));
    menuButton_->setToolButtonStyle(menuButton_->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setAutoRaise(true);
    menuButton_->setToolTip(tr("Menu"));
    menuButton_->hide();
    strip->addWidget(menuButton_, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(container_, 1);
    resize(520, kToolbarHeight + 300);
}

// The button does not take ownership of the menu. It must be filled before this call, since
// addActions takes just the actions it has now.
void PreferencesMainWindow::setCommandMenu(QMenu* menu) {
    menuButton_->setMenu(menu);
    menuButton_->show();
    // Its shortcuts work anywhere in the window.
    addActions(menu->actions());
}

void PreferencesMainWindow::makeKeyAndOrderFront() {
    show();
    raise();
    activateWindow();
}

QSize PreferencesMainWindow::decoration() const {
    if (!QWidget::isVisible()) return {};
    return frameGeometry().size() - geometry().size();
}

double PreferencesMainWindow::screenHeight() const {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

Rect PreferencesMainWindow::frame() const {
    const QRect f = QWidget::isVisible() ? frameGeometry() : geometry();
    // On a screen 1080 high, a window at top 100 and 500 high gets y 1080 - 600 = 480;
    // setFrameAnimated turns 480 back into 1080 - 980 = 100.
    return {double(f.x()), screenHeight() - (f.y() + f.height()), double(f.width()), double(f.height())};
}

void PreferencesMainWindow::setFrameAnimated(Rect frame) {
    const QSize extra = decoration();
    const QRect outer(int(frame.x), int(screenHeight() - (frame.y + frame.height)), int(frame.width), int(frame.height));
    // The content sits below the title bar and inside the borders.
    const QPoint inset = QWidget::isVisible() ? geometry().topLeft() - frameGeometry().topLeft() : QPoint();
    const QRect content(outer.topLeft() + inset, outer.size() - extra);
    // Desktop window managers do not animate a client's resize; the new size is set at once.
    // Only the size: a position would be a user-specified one, which the window manager takes
    // as is even before it has placed the window, and it keeps the top edge on a resize itself.
    setMinimumSize(0, 0);
    // Limits set for an earlier size would clamp the resize, so both are lifted; they stay so
    // until setMinSize and setMaxSize are called.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(content.size());
}

// In a visible window whose frame adds 2 to the width and 31 to the height, 522 by 431 becomes a
// content size of 520 by 400.
void PreferencesMainWindow::setMinSize(Size size) {
    const QSize extra = decoration();
    setMinimumSize(int(size.width) - extra.width(), int(size.height) - extra.height());
}

void PreferencesMainWindow::setMaxSize(Size size) {
    const QSize extra = decoration();
    setMaximumSize(int(size.width) - extra.width(), int(size.height) - extra.height());
}

double PreferencesMainWindow::titleBarHeight() const {
    if (!QWidget::isVisible()) return 0;
    return geometry().top() - frameGeometry().top();
}

double PreferencesMainWindow::toolbarHeight() const { return toolbar_->height() > 0 ? toolbar_->height() : kToolbarHeight; }

void PreferencesMainWindow::setTabButtonOn(int tag, bool on) { buttons_.at(tag)->setChecked(on); }

PaneView& PreferencesMainWindow::paneView(int tab) {
    // A reference into panes_, so the assignment fills the slot and later calls get the same pane.
    // makePane must be set by then and give a widget that is also a PaneView, or the cast throws.
    QWidget*& pane = panes_.at(tab);
    if (!pane) pane = hooks_.makePane(tab);
    return dynamic_cast<PaneView&>(*pane);
}

void PreferencesMainWindow::showPane(PaneView& pane, PaneView* previous) {
    // PaneView and QWidget are separate bases of a pane, so it takes a dynamic_cast to cross
    // between them.
    container_->setPane(dynamic_cast<QWidget*>(&pane), previous ? dynamic_cast<QWidget*>(previous) : nullptr);
}

void PreferencesMainWindow::closeEvent(QCloseEvent* event) {
    if (hooks_.windowWillClose) hooks_.windowWillClose();
    QWidget::closeEvent(event);
}

}  // namespace morvala::ui
