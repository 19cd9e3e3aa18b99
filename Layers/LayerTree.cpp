/*
 * Flattens a layer tree into a painting list by depth-first recursion, handing each layer's
 * accumulated map and opacity down to its children. The list holds raw layer pointers and owns
 * none of the layers.
 */
#include "Layers/LayerTree.h"

#include <algorithm>

namespace morvala::layers {

namespace {

struct Child {
    double z;
    const Layer* layer;
    double fade;  // a departing layer's fading opacity
};

void render(const Layer& layer, double t, const Affine& superToRoot, double superOpacity, std::vector<RenderedLayer>& out) {
    LayerState state = layer.presentationAt(t);
    const Affine toRoot = state.toSuperlayer().followedBy(superToRoot);
    // An inherited 0.5, an own opacity of 0.8 and an arrival fade of 0.5 give 0.2.
    const double opacity = superOpacity * std::clamp(state.opacity, 0.0, 1.0) * layer.fadeAt(t);
    out.push_back({&layer, std::move(state), toRoot, opacity});

    std::vector<Child> children;
    for (const auto& sublayer : layer.sublayers()) children.push_back({sublayer->presentationAt(t).zPosition, sublayer.get(), 1.0});
    for (const auto& [departing, fade] : layer.departingAt(t))
        children.push_back({departing->presentationAt(t).zPosition, departing, fade});
    // Stability keeps insertion order for equal z, so departing layers, appended last, paint over
    // sublayers at the same height.
    std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.z < b.z; });
    for (const Child& child : children) render(*child.layer, t, toRoot, opacity * child.fade, out);
}

}  // namespace

std::vector<RenderedLayer> renderTree(const Layer& root, double t) {
    std::vector<RenderedLayer> out;
    render(root, t, Affine{}, 1.0, out);
    return out;
}

}  // namespace morvala::layers
