/*
 * Renders an SVG drawing as a silhouette in a single colour, and measures which of two tints
 * stands out more on a background. paint and pixmap both go through render, which parses the SVG
 * and asks tint_ for the colour anew on each call, so nothing is cached here.
 */
#include "Platform/Qt/TrayIconEngine.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cmath>

namespace morvala::ui {

namespace {

// Panels ask for these sizes.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64};
const QColor kLightTint(0xF5, 0xF5, 0xF5);
const QColor kDarkTint(0x20, 0x20, 0x20);

// Undoes the sRGB curve of a channel in 0..1, since luminance's weights hold only for linear
// light.
double linear(double channel) { return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4); }

double luminance(const QColor& colour) {
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

}  // namespace

// Symmetric in its arguments: 1 for equal colours, 21 for black and white (1.05 / 0.05).
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor contrastingTint(const QColor& background) {
    return contrastRatio(kLightTint, background) >= contrastRatio(kDarkTint, background) ? kLightTint : kDarkTint;
}

TrayIconEngine::TrayIconEngine(QByteArray svg, QString themeName, std::function<QColor()> tint)
    : svg_(std::move(svg)), themeName_(std::move(themeName)), tint_(std::move(tint)) {}

QImage TrayIconEngine::render(const QSize& size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage is uninitialised, and stray alpha would show up as tint.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg_);
    QPainter painter(&image);
    renderer.render(&painter);
    // Only the drawing's shape counts.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn scales the tint by the alpha already drawn, so smoothed edges stay smooth.
    painter.fillRect(image.rect(), tint_());
    return image;
}

void TrayIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) {
    const int side = std::min(rect.width(), rect.height());
    // Centres the square: a 30x22 rect gives side 22, shifted 4 right.
    const QRect square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
    painter->drawImage(square, render(square.size()));
}

QPixmap TrayIconEngine::pixmap(const QSize& size, QIcon::Mode, QIcon::State) { return QPixmap::fromImage(render(size)); }

QList<QSize> TrayIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    QList<QSize> sizes;
    for (const int side : kIconSizes) sizes << QSize(side, side);
    return sizes;
}

}  // namespace morvala::ui
