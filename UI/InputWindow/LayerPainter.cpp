#include "UI/InputWindow/LayerPainter.h"

#include <algorithm>

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "UI/InputWindow/Pictures.h"

namespace morvala {

namespace {

QColor qColor(const layers::Color& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

QTransform qTransform(const layers::Affine& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }

QRectF aspectFit(const QSizeF& picture, const QRectF& box) {
    // Without a size there is no ratio to keep, so the box is filled. A 100 by 50 picture in a 60
    // by 60 box becomes 60 by 30, starting 15 below the top.
    if (picture.isEmpty()) return box;
    const QSizeF fitted = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(), fitted.height()};
}

Qt::Alignment alignment(layers::TextAlignment mode) {
    switch (mode) {
    case layers::TextAlignment::Center: return Qt::AlignHCenter;
    case layers::TextAlignment::Right: return Qt::AlignRight;
    case layers::TextAlignment::Left:
    case layers::TextAlignment::Natural: return Qt::AlignLeft;
    }
    return Qt::AlignLeft;
}

void paintText(QPainter& painter, const layers::TextLayer& text, const layers::LayerState& state, const QRectF& box) {
    if (text.string().empty()) return;
    QFont font(QString::fromStdString(text.fontName()));
    // Qt rejects a pixel size of 0 or less, hence the minimum of 1.
    font.setPixelSize(std::max(1, qRound(text.fontSize())));
    painter.setFont(font);
    painter.setPen(qColor(state.foregroundColor));
    painter.drawText(box, int(alignment(text.alignmentMode()) | Qt::AlignTop | Qt::TextSingleLine),
                     QString::fromStdString(text.string()));
}

void paintLayer(QPainter& painter, const layers::RenderedLayer& item, const QTransform& rootToDevice, Pictures& pictures) {
    const layers::LayerState& s = item.state;
    const double w = s.bounds.width, h = s.bounds.height;
    // Inside the layer, pictures and text are laid out top down.
    const QTransform topDown(1, 0, 0, -1, 0, h);
    // Qt applies the leftmost transform first. For a layer 20 high, moved by (10, 30) in a root
    // 220 high, its top left corner goes to (0, 20), (10, 50) and then (10, 170) on the device.
    painter.setTransform(topDown * qTransform(item.toRoot) * rootToDevice);
    painter.setOpacity(item.opacity);

    const QRectF box(0, 0, w, h);
    // At most half the shorter side: a radius of 50 on a 40 by 20 layer becomes 10. The bounds
    // must not be negative, as std::clamp needs an upper limit of at least 0.
    const double radius = std::clamp(s.cornerRadius, 0.0, std::min(w, h) / 2);
    if (s.backgroundColor.alpha > 0) {
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        painter.fillPath(shape, qColor(s.backgroundColor));
    }
    if (QSvgRenderer* picture = pictures.pictureNamed(item.layer->contents())) {
        const bool fit = item.layer->contentsGravity() == layers::ContentsGravity::ResizeAspect;
        pictures.draw(painter, item.layer->contents(), fit ? aspectFit(picture->defaultSize(), box) : box);
    }
    if (const auto* text = dynamic_cast<const layers::TextLayer*>(item.layer)) paintText(painter, *text, s, box);
    if (s.borderWidth > 0 && s.borderColor.alpha > 0) {
        // A pen paints half its width to each side of the path. For a border of 2 and a radius of
        // 10, an inset of 1 with radius 9 keeps the stroke inside the layer.
        const double inset = s.borderWidth / 2;
        painter.setPen(QPen(qColor(s.borderColor), s.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset), std::max(0.0, radius - inset));
    }
}

QTransform rootToWindow(double rootHeight) { return QTransform(1, 0, 0, -1, 0, rootHeight); }

}  // namespace

QRect paintedBox(const layers::RenderedLayer& item, double rootHeight) {
    // Antialiased edges touch only pixels the box covers in part, and text is clipped to the box.
    const QRectF box(0, 0, item.state.bounds.width, item.state.bounds.height);
    return (qTransform(item.toRoot) * rootToWindow(rootHeight)).mapRect(box).toAlignedRect();
}

void paintLayers(QPainter& painter, const std::vector<layers::RenderedLayer>& tree, double rootHeight, Pictures& pictures,
                 const QRegion& area) {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QTransform rootToDevice = rootToWindow(rootHeight) * painter.transform();
    for (const auto& item : tree) {
        // A frame paints a few rows: the title's text and the panel above them cost the most.
        if (item.opacity <= 0 || !area.intersects(paintedBox(item, rootHeight))) continue;
        paintLayer(painter, item, rootToDevice, pictures);
    }
    painter.restore();
}

}  // namespace morvala
