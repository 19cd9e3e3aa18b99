#pragma once

#include <vector>

#include <QRect>
#include <QRegion>

#include "Layers/LayerTree.h"

class QPainter;

namespace morvala {

class Pictures;

// Paints an evaluated layer tree whose root is rootHeight points high into a painter whose y
// grows downward, antialiased; layers that touch no pixel of area (y down) are left out.
void paintLayers(QPainter& painter, const std::vector<layers::RenderedLayer>& tree, double rootHeight, Pictures& pictures,
                 const QRegion& area);
// The pixels (y down) a layer may touch when painted so.
QRect paintedBox(const layers::RenderedLayer& item, double rootHeight);

}  // namespace morvala
