#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include <QImage>

class QPainter;
class QRectF;
class QSvgRenderer;

namespace morvala {

class Bundle;

// The bundle's SVG pictures by name, each parsed once and drawn from a raster made once per
// size in device pixels: an SVG takes far longer to render than a frame may.
class Pictures {
public:
    explicit Pictures(const Bundle& bundle);
    ~Pictures();
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    // Nothing when the bundle has no such picture or it does not parse.
    QSvgRenderer* pictureNamed(const std::string& name);
    // Draws the picture into the target rectangle of the painter's current coordinates.
    void draw(QPainter& painter, const std::string& name, const QRectF& target);

private:
    const Bundle& bundle_;
    std::map<std::string, std::unique_ptr<QSvgRenderer>> loaded_;
    std::map<std::tuple<std::string, int, int>, QImage> rasters_;
};

}  // namespace morvala
