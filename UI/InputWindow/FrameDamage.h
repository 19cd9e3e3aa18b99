#pragma once

#include <vector>

#include <QRegion>

#include "Layers/LayerTree.h"

namespace morvala {

// The pixels (y down) of a window showing `before` that must be painted anew to show `after`,
// both trees of a root rootHeight points high and windowRect in size: where each layer that
// looks different was and is. The whole window when a layer came, went or changed its place
// in the painting order.
QRegion frameDamage(const std::vector<layers::RenderedLayer>& before, const std::vector<layers::RenderedLayer>& after,
                    double rootHeight, const QRect& windowRect);

}  // namespace morvala
