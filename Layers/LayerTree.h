#pragma once

#include <vector>

#include "Layers/Layer.h"

namespace morvala::layers {

// One layer as it shows at a moment, in painting order (a layer before its sublayers, sublayers
// by z position, then in their order).
struct RenderedLayer {
    const Layer* layer;
    LayerState state;  // presentation values at that moment
    Affine toRoot;     // from the layer's bounds to the root layer's
    double opacity;    // the layer's, times its superlayers', in 0...1
};

// The tree under root at time t, departing layers included while they fade out.
std::vector<RenderedLayer> renderTree(const Layer& root, double t);

}  // namespace morvala::layers
