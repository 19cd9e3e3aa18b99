#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QMenu;
class QToolButton;

#include "Preferences/PreferencesWindow.h"

namespace morvala::ui {

class ContainerView;
class PreferencesToolbarButton;

// The preferences window: a strip of three tab buttons over the container that shows the
// current pane. Its frame is told in the bottom-up screen coordinates the logic computes in.
class PreferencesMainWindow final : public QWidget, public PreferencesWindow {
public:
    struct Hooks {
        // The pane of a tab, built on first use.
        std::function<QWidget*(int tab)> makePane;
        std::function<void(int tag)> switchTab;
        std::function<void()> windowWillClose;
    };
    PreferencesMainWindow(const QIcon& general, const QIcon& devices, const QIcon& themes);
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // The program's commands, behind a menu button at the end of the tab strip.
    void setCommandMenu(QMenu* menu);

    bool isVisible() const override { return QWidget::isVisible(); }
    void makeVisible() override { show(); }
    void makeKeyAndOrderFront() override;
    Rect frame() const override;
    void setFrameAnimated(Rect frame) override;
    void setMinSize(Size size) override;
    void setMaxSize(Size size) override;
    double titleBarHeight() const override;
    double toolbarHeight() const override;
    void setTabButtonOn(int tag, bool on) override;
    PaneView& paneView(int tab) override;
    void showPane(PaneView& pane, PaneView* previous) override;

    PreferencesToolbarButton* tabButton(int tag) const { return buttons_.at(tag); }
    ContainerView* containerView() const { return container_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QSize decoration() const;
    double screenHeight() const;

    Hooks hooks_;
    QWidget* toolbar_;
    QToolButton* menuButton_;
    ContainerView* container_;
    std::array<PreferencesToolbarButton*, 3> buttons_{};
    std::array<QWidget*, 3> panes_{};
};

}  // namespace morvala::ui
