/*
 * Tracks nested transactions as a stack, where the innermost one governs changes, and keeps the
 * list of shown roots that layers consult to learn whether they are visible.
 */
#include "Layers/LayerContext.h"

#include <algorithm>

#include "Layers/Layer.h"

namespace morvala::layers {

void LayerContext::begin(TransactionOptions options) { open_.push_back(std::move(options)); }

void LayerContext::commit() {
    if (open_.empty()) return;
    TransactionOptions done = std::move(open_.back());
    open_.pop_back();
    // The delay counts from the commit, and a negative duration is treated as zero.
    if (done.completion) dispatch_.after(seconds(std::max(done.duration, 0.0)), std::move(done.completion));
}

void LayerContext::setShownRoot(Layer* root, bool shown) {
    // Erasing first keeps a root listed at most once when it is shown again.
    std::erase(shownRoots_, root);
    if (!shown) return;
    shownRoots_.push_back(root);
    root->orderIn();
    setNeedsDisplay();
}

bool LayerContext::isShownRoot(const Layer* root) const {
    return std::find(shownRoots_.begin(), shownRoots_.end(), root) != shownRoots_.end();
}

}  // namespace morvala::layers
