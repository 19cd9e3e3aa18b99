#include "UI/InputWindow/FrameDamage.h"

#include "UI/InputWindow/LayerPainter.h"

namespace morvala {

QRegion frameDamage(const std::vector<layers::RenderedLayer>& before, const std::vector<layers::RenderedLayer>& after,
                    double rootHeight, const QRect& windowRect) {
    if (before.size() != after.size()) return windowRect;
    QRegion damage;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const layers::RenderedLayer& was = before[i];
        const layers::RenderedLayer& is = after[i];
        if (was.layer != is.layer) return windowRect;
        if (was.state == is.state && was.toRoot == is.toRoot && was.opacity == is.opacity) continue;
        damage += paintedBox(was, rootHeight);
        damage += paintedBox(is, rootHeight);
    }
    return damage & windowRect;
}

}  // namespace morvala
