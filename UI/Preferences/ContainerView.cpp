/*
 * Shows one pane at a time at the top edge and draws the frame behind it.
 */
#include "UI/Preferences/ContainerView.h"

#include <QPainter>
#include <QResizeEvent>

namespace morvala::ui {
namespace {

const QColor kBackground = QColor::fromRgbF(237 / 255.0, 237 / 255.0, 237 / 255.0);
const QColor kOutline = QColor::fromRgbF(170 / 255.0, 170 / 255.0, 170 / 255.0);

}  // namespace

void ContainerView::layoutChild(QWidget& child, const QRect& within) { child.move(child.x(), within.top()); }

void ContainerView::setPane(QWidget* pane, QWidget* previous) {
    if (previous && previous != pane) previous->hide();
    pane_ = pane;
    // setParent hides a widget, so show() has to come after it.
    pane->setParent(this);
    pane->setGeometry(0, 0, pane->width(), pane->height());
    pane->show();
}

void ContainerView::resizeEvent(QResizeEvent* event) {
    if (pane_) layoutChild(*pane_, QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

void ContainerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Half a pixel inwards centres the one-pixel pen on the edge pixels: at width 200 it runs from
    // 0.5 to 199.5, over columns 0 and 199.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillRect(rect(), kBackground);
    painter.setPen(QPen(kOutline, 1));
    painter.drawRect(bounds);
}

}  // namespace morvala::ui
