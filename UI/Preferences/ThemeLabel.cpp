/*
 * Draws a caption whose text colour and background both follow one flag, set through setEnabled
 * and read again at paint time.
 */
#include "UI/Preferences/ThemeLabel.h"

#include <QPainter>

namespace morvala::ui {
namespace {

const QColor kHighlight = QColor::fromRgbF(0, 122 / 255.0, 1.0, 1.0);
constexpr double kCornerRadius = 8;

}  // namespace

ThemeLabel::ThemeLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setAlignment(Qt::AlignCenter);
    setMinimumHeight(24);
    setEnabled(false);
}

// QWidget::setEnabled is not virtual, so a call through a QWidget pointer reaches the base and
// leaves the selection alone.
void ThemeLabel::setEnabled(bool selected) {
    selected_ = selected;
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, selected ? Qt::white : Qt::black);
    setPalette(colors);
    update();
}

void ThemeLabel::paintEvent(QPaintEvent* event) {
    if (selected_) {
        // The block ends this painter before QLabel opens its own on the same widget; the text
        // then lands on top of the highlight.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kHighlight);
        painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    }
    QLabel::paintEvent(event);
}

}  // namespace morvala::ui
