#include "UI/Preferences/PreferencesToolbarButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace morvala::ui {
namespace {

constexpr double kCornerRadius = 4;
const QColor kSelectedOverlay = QColor::fromRgbF(0, 0, 0, 0.1);

}  // namespace

PreferencesToolbarButton::PreferencesToolbarButton(int tag, const QString& title, const QIcon& icon, QWidget* parent)
    : QToolButton(parent), tag_(tag) {
    setText(title);
    setIcon(icon);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(84, 64);
}

void PreferencesToolbarButton::paintEvent(QPaintEvent*) {
    // The style's own pressed look is left out: the overlay alone marks the selected tab.
    QStylePainter base(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.state &= ~(QStyle::State_On | QStyle::State_Sunken);
    base.drawComplexControl(QStyle::CC_ToolButton, option);
    base.end();
    if (!isChecked()) return;
    // Taller than the button by the radius, so that the bottom corners fall outside it.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), height() + kCornerRadius), kCornerRadius, kCornerRadius);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, kSelectedOverlay);
}

}  // namespace morvala::ui
