/*
 * Draws SVG pictures through two caches. pictureNamed parses a resource on first request and keeps
 * the renderer. draw asks it for the renderer, makes an image once for each name and pixel size,
 * and paints that image from then on.
 */
#include "UI/InputWindow/Pictures.h"

#include <cmath>

#include <QPainter>
#include <QSvgRenderer>

#include "Agent/InputView.h"
#include "Foundation/Log.h"
#include "Platform/Bundle.h"

namespace morvala {

Pictures::Pictures(const Bundle& bundle) : bundle_(bundle) {}

Pictures::~Pictures() = default;

QSvgRenderer* Pictures::pictureNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    auto it = loaded_.find(name);
    if (it == loaded_.end()) {
        std::unique_ptr<QSvgRenderer> renderer;
        if (auto bytes = bundle_.contentsOfResource(name, InputView::kImageType)) {
            renderer = std::make_unique<QSvgRenderer>(QByteArray::fromStdString(*bytes));
            if (!renderer->isValid()) {
                Log::info("Picture %s is not a valid SVG file", name.c_str());
                renderer.reset();
            }
        }
        // A null renderer is stored too, so a missing or invalid picture is looked up, and an
        // invalid one logged, just once.
        it = loaded_.emplace(name, std::move(renderer)).first;
    }
    return it->second.get();
}

void Pictures::draw(QPainter& painter, const std::string& name, const QRectF& target) {
    QSvgRenderer* picture = pictureNamed(name);
    if (!picture || target.isEmpty()) return;
    // The device pixels the target covers, whatever the painter's turn or flip.
    const QTransform& m = painter.deviceTransform();
    // hypot gives the device length of a unit step: 20 wide at scale 2, turned by 90 degrees, has
    // m11 0 and m12 2, so 40 pixels.
    const int width = std::max(1, int(std::ceil(target.width() * std::hypot(m.m11(), m.m12()))));
    const int height = std::max(1, int(std::ceil(target.height() * std::hypot(m.m21(), m.m22()))));
    auto [it, made] = rasters_.try_emplace({name, width, height});
    if (made) {
        it->second = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        it->second.fill(Qt::transparent);
        QPainter raster(&it->second);
        raster.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        picture->render(&raster, QRectF(0, 0, width, height));
    }
    painter.drawImage(target, it->second);
}

}  // namespace morvala
