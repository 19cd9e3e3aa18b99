/*
 * Declares a widget that serves both as a preferences pane, reporting its size, and as the view
 * that the theme model drives.
 */
#pragma once

#include <QWidget>

#include "Preferences/PreferencesWindow.h"
#include "Preferences/Themes.h"

class QToolButton;

namespace morvala {
class Bundle;
}

namespace morvala::ui {

class ThemeLabel;

// The Themes pane: a picture of the input window in each theme to click, with its caption.
class ThemesPane final : public QWidget, public PaneView, public ThemesView {
public:
    // The bundle is read only during construction, for the button icons; themes is kept and must
    // outlive the pane.
    ThemesPane(Themes& themes, const Bundle& bundle, QWidget* parent = nullptr);

    // The constructor fixes the size, so this gives 560 by 270.
    Size boundsSize() const override { return {double(width()), double(height())}; }
    void showTheme(bool dark) override;

    QToolButton* whiteButton() const { return whiteButton_; }
    QToolButton* darkButton() const { return darkButton_; }
    ThemeLabel* whiteLabel() const { return whiteLabel_; }
    ThemeLabel* darkLabel() const { return darkLabel_; }

private:
    QToolButton* makeButton(const Bundle& bundle, const char* picture, int tag);

    Themes& themes_;
    QToolButton* whiteButton_;
    QToolButton* darkButton_;
    ThemeLabel* whiteLabel_;
    ThemeLabel* darkLabel_;
};

}  // namespace morvala::ui
