#pragma once

#include <functional>
#include <vector>

#include "Layers/TimingFunction.h"
#include "Platform/Dispatch.h"

namespace morvala::layers {

class Layer;

// What a transaction gives the property changes made inside it.
struct TransactionOptions {
    static constexpr double kDefaultDuration = 0.25;
    double duration = kDefaultDuration;
    TimingFunction timingFunction = TimingFunction::standard();
    // Runs on the main queue once the transaction's implicit animations are over.
    Task completion;
};

// The layer framework of one window: its clock, its open transactions, the roots of its shown
// layer trees, and who to tell that the picture changed.
class LayerContext {
public:
    explicit LayerContext(Dispatch& dispatch) : dispatch_(dispatch) {}
    LayerContext(const LayerContext&) = delete;
    LayerContext& operator=(const LayerContext&) = delete;

    // Seconds on the monotonic clock.
    double now() const { return static_cast<double>(dispatch_.now()) / Dispatch::kNanosecondsPerSecond; }

    // Changes outside a transaction take effect at once; inside one they animate.
    void begin(TransactionOptions options);
    void commit();
    const TransactionOptions* currentTransaction() const { return open_.empty() ? nullptr : &open_.back(); }

    // A shown root's tree is on screen: its layers run their "onOrderIn" actions as they enter.
    void setShownRoot(Layer* root, bool shown);
    bool isShownRoot(const Layer* root) const;

    // Told after every change of a shown tree; the window repaints.
    void setNeedsDisplayHandler(std::function<void()> handler) { needsDisplay_ = std::move(handler); }
    void setNeedsDisplay() const {
        if (needsDisplay_) needsDisplay_();
    }

private:
    Dispatch& dispatch_;
    std::vector<TransactionOptions> open_;
    std::vector<const Layer*> shownRoots_;
    std::function<void()> needsDisplay_;
};

// One transaction, committed when it goes out of scope.
class Transaction {
public:
    Transaction(LayerContext& context, TransactionOptions options) : context_(context) { context_.begin(std::move(options)); }
    ~Transaction() { context_.commit(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    LayerContext& context_;
};

}  // namespace morvala::layers
