/*
 * Builds a fixed-size pane with two picture buttons above their captions and connects it to the
 * theme model in both directions. A click passes the button's tag to switchTheme, while showTheme
 * sets the buttons and captions from a single flag, so that exactly one side is marked after it.
 */
#include "UI/Preferences/ThemesPane.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

#include "UI/Preferences/BundleArt.h"
#include "UI/Preferences/ThemeLabel.h"

namespace morvala::ui {

ThemesPane::ThemesPane(Themes& themes, const Bundle& bundle, QWidget* parent)
    : QWidget(parent),
      themes_(themes),
      whiteButton_(makeButton(bundle, "ThemeWhite", Themes::kWhiteTag)),
      darkButton_(makeButton(bundle, "ThemeDark", Themes::kDarkTag)),
      whiteLabel_(new ThemeLabel(tr("Light"))),
      darkLabel_(new ThemeLabel(tr("Dark"))) {
    setObjectName("ThemesPane");
    auto* note = new QLabel(tr("How the input window looks while a device is connected."));
    note->setAlignment(Qt::AlignCenter);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 20, 24, 24);
    grid->setHorizontalSpacing(32);
    grid->addWidget(note, 0, 0, 1, 2);
    grid->addWidget(whiteButton_, 1, 0, Qt::AlignCenter);
    grid->addWidget(darkButton_, 1, 1, Qt::AlignCenter);
    grid->addWidget(whiteLabel_, 2, 0, Qt::AlignHCenter);
    grid->addWidget(darkLabel_, 2, 1, Qt::AlignHCenter);
    // Equal fixed sizes give both highlights the same shape, whatever the length of the translated
    // text.
    for (ThemeLabel* label : {whiteLabel_, darkLabel_}) label->setFixedSize(96, 26);
    // The empty row 3 takes the spare height, which keeps the pictures and captions together at
    // the top.
    grid->setRowStretch(3, 1);
    setFixedSize(560, 270);
    // Comes last because showTheme touches both buttons and both labels, which must exist before
    // the model gets this view.
    themes_.loadView(*this);
}

QToolButton* ThemesPane::makeButton(const Bundle& bundle, const char* picture, int tag) {
    auto* button = new QToolButton;
    button->setIcon(bundleIcon(bundle, picture));
    button->setIconSize(QSize(220, 132));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setObjectName(picture);
    // clicked, unlike toggled, is not emitted by setChecked, so showTheme can update the buttons
    // without calling switchTheme again.
    connect(button, &QToolButton::clicked, this, [this, tag] { themes_.switchTheme(tag); });
    return button;
}

void ThemesPane::showTheme(bool dark) {
    darkButton_->setChecked(dark);
    whiteButton_->setChecked(!dark);
    darkLabel_->setEnabled(dark);
    whiteLabel_->setEnabled(!dark);
}

}  // namespace morvala::ui
