/*
 * Builds a pill-shaped layer with three bouncing dots and turns it into a blinking caret and back.
 * The factory sets the pill's size first, because the dots are placed from it, and prepares the
 * blink without starting it. setWaiting changes the shape inside a transaction, and the
 * transaction's completion starts the blink if the layer is still waiting by then.
 */
#include "Agent/TypingLayer.h"

#include <numbers>

namespace morvala {

using layers::Animation;
using layers::TimingFunction;
using layers::Transaction;

namespace {

constexpr layers::Size kPillSize{48, 24};
constexpr double kPillCornerRadius = 12;
constexpr double kPillZPosition = 100;
constexpr layers::Size kDotSize{7, 7};
constexpr double kDotCornerRadius = 4;
constexpr double kBounceDuration = 0.8;
constexpr const char* kBlinkerKey = "blinker";

// The caret: narrowed, turned on edge about x, flipped about y and stood upright about z.
constexpr double kCaretScaleX = 0.66;
// About 86 degrees, just short of edge-on: without perspective the 24 high pill keeps about 1.8 of
// its height, where a full 90 would leave nothing to see.
constexpr double kCaretRotationX = 10 * std::numbers::pi / 21;
constexpr double kCaretRotationY = std::numbers::pi;
constexpr double kCaretRotationZ = -std::numbers::pi / 2;

}  // namespace

std::shared_ptr<TypingLayer> TypingLayer::layer(layers::LayerContext& context) {
    // setWaiting calls shared_from_this, so the layer has to be owned by a shared_ptr.
    std::shared_ptr<TypingLayer> pill(new TypingLayer(context));
    pill->setAnchorPoint({0.5, 0.5});
    pill->setBounds(kPillSize);
    pill->setCornerRadius(kPillCornerRadius);
    // With the centre at (24, 12) the dots sit at x 12, 24 and 36. The first runs through heights
    // 16, 12, 12, 16, the second peaks at its second step and the third at its third. Each ends at
    // the height it began with, so the loop has no jump.
    pill->dot1 = pill->addDotWithOffset(-12, 4, 0, 0, 4);
    pill->dot2 = pill->addDotWithOffset(0, 0, 4, 0, 0);
    pill->dot3 = pill->addDotWithOffset(12, 0, 0, 4, 0);

    pill->blinker = Animation::basic("opacity", 1.0, -1.0);
    pill->blinker.duration = 0.25;
    pill->blinker.speed = 0.5;
    pill->blinker.timingFunction = TimingFunction::easeIn();
    pill->blinker.autoreverses = true;
    pill->blinker.repeatCount = Animation::kInfinite;
    pill->blinker.removedOnCompletion = false;

    pill->setZPosition(kPillZPosition);
    return pill;
}

std::shared_ptr<layers::Layer> TypingLayer::addDotWithOffset(double offset, double bumper1, double bumper2,
                                                            double bumper3, double bumper4) {
    const layers::Point mid{model().bounds.width / 2, model().bounds.height / 2};
    auto dot = layers::Layer::layer(context());
    dot->setAnchorPoint({0.5, 0.5});
    dot->setBounds(kDotSize);
    dot->setCornerRadius(kDotCornerRadius);
    dot->setBackgroundColor({1, 1, 1, 1});
    dot->setPosition({mid.x + offset, mid.y});

    auto height = [&](double bumper) { return static_cast<double>(static_cast<float>(mid.y + bumper)); };
    Animation bounce = Animation::keyframe("position.y", {height(bumper1), height(bumper2), height(bumper3), height(bumper4)});
    bounce.duration = kBounceDuration;
    bounce.timingFunction = TimingFunction::linear();
    bounce.repeatCount = Animation::kInfinite;
    bounce.removedOnCompletion = false;
    // Set before addSublayer, so the bounce is already in place when the dot is first shown.
    dot->setActionForKey("onOrderIn", std::move(bounce));

    addSublayer(dot);
    return dot;
}

void TypingLayer::setWaiting(bool waiting) {
    if (waiting == waiting_) return;
    waiting_ = waiting;
    // The blink repeats without end, so it must be taken off here or it would go on over the dots.
    if (!waiting) removeAnimationForKey(kBlinkerKey);
    // Weak, so that a pending completion does not keep a discarded pill alive.
    std::weak_ptr<TypingLayer> weak = std::static_pointer_cast<TypingLayer>(shared_from_this());
    Task completion;
    if (waiting) {
        completion = [weak] {
            auto pill = weak.lock();
            // The state may have gone back to typing during the turn; then no blink is started.
            if (pill && pill->waiting_) pill->addAnimation(pill->blinker, kBlinkerKey);
        };
    }
    // A named local, so that it is still open while setShape makes its changes.
    Transaction transaction(context(), {layers::TransactionOptions::kDefaultDuration, TimingFunction::easeIn(), std::move(completion)});
    setShape(waiting);
}

// Both shapes set the same properties, so either one fully replaces the other.
void TypingLayer::setShape(bool caret) {
    setValueForKeyPath("transform.scale.x", caret ? kCaretScaleX : 1.0);
    setValueForKeyPath("transform.rotation.z", caret ? kCaretRotationZ : 0.0);
    setValueForKeyPath("transform.rotation.y", caret ? kCaretRotationY : 0.0);
    setValueForKeyPath("transform.rotation.x", caret ? kCaretRotationX : 0.0);
    setCornerRadius(caret ? 0 : kPillCornerRadius);
    for (const auto& dot : {dot1, dot2, dot3}) dot->setOpacity(caret ? 0 : 1);
}

}  // namespace morvala
