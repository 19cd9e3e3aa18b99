/*
 * Checks the timing and geometry of the layer tree on a simulated clock. presentationAt and
 * renderTree answer for a given time, even one yet to come, while dispatch.advanceSeconds moves
 * the clock and runs what falls due, such as the removal of ended animations and the completions
 * of transactions. The model holds the value that was set and the presentation what shows
 * meanwhile, and the tests compare the two.
 */
#include "Layers/Layer.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "Layers/LayerTree.h"
#include "Platform/Sim/SimDispatch.h"

namespace morvala::layers {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTolerance = 1e-6;

class LayerModel : public ::testing::Test {
protected:
    // The root counts as shown from the start, while layer stays detached until a test adds it;
    // order-in actions and root->animatingAt depend on that.
    LayerModel() { context.setShownRoot(root.get(), true); }

    double now() const { return context.now(); }
    // The result points into frame, which the next call of rendered() or isRendered() replaces, so
    // it must be used before then. A layer that is not drawn throws, as there is no item to refer
    // to.
    const RenderedLayer& rendered(const Layer& which, double t) {
        frame = renderTree(*root, t);
        for (const auto& item : frame)
            if (item.layer == &which) return item;
        throw std::runtime_error("layer not rendered");
    }
    bool isRendered(const Layer& which, double t) {
        frame = renderTree(*root, t);
        return std::any_of(frame.begin(), frame.end(), [&](const auto& item) { return item.layer == &which; });
    }

    sim::SimDispatch dispatch;
    LayerContext context{dispatch};
    std::shared_ptr<Layer> root = Layer::layer(context);
    std::shared_ptr<Layer> layer = Layer::layer(context);
    std::vector<RenderedLayer> frame;
};

TEST_F(LayerModel, ABasicAnimationRunsAtItsSpeedAndRepeatsForEver) {
    Animation spin = Animation::basic("transform.rotation", kPi, -kPi);
    spin.duration = 0.4;
    spin.speed = 0.5;
    spin.repeatCount = Animation::kInfinite;
    layer->addAnimation(spin, "spin");
    const double t0 = now();
    struct Case {
        double t;
        double angle;
    };
    // At half speed the 0.4 s last 0.8 s. After 0.2 s a quarter is done: pi - 2 * pi / 4 = pi / 2.
    // At 0.8 s the next round starts at pi again, and 8.2 s is ten rounds and 0.2 s.
    for (const Case& c : {Case{0, kPi}, Case{0.2, kPi / 2}, Case{0.4, 0}, Case{0.6, -kPi / 2}, Case{0.8, kPi}, Case{8.2, kPi / 2}})
        EXPECT_NEAR(layer->presentationAt(t0 + c.t).rotationZ, c.angle, kTolerance) << "at " << c.t;
    EXPECT_TRUE(layer->animatingAt(t0 + 1000));
    EXPECT_EQ(layer->model().rotationZ, 0) << "an animation leaves the model value alone";
}

TEST_F(LayerModel, AFiniteAnimationShowsTheModelValueOnceItEnds) {
    layer->setOpacity(0.3);
    Animation fade = Animation::basic("opacity", 1.0, 0.0);
    fade.duration = 1;
    layer->addAnimation(fade, "fade");
    EXPECT_NEAR(layer->presentationAt(now() + 0.5).opacity, 0.5, kTolerance);
    // The end does not belong to the animation: at exactly 1 s the model's 0.3 shows, not the
    // final 0.0.
    EXPECT_EQ(layer->presentationAt(now() + 1).opacity, 0.3);
    EXPECT_FALSE(layer->animatingAt(now() + 1));
    dispatch.advanceSeconds(1);
    EXPECT_EQ(layer->animationForKey("fade"), nullptr) << "removed on completion";
}

TEST_F(LayerModel, AnAutoreversingAnimationPlaysItsTimingBackwardsOnTheWayBack) {
    Animation blink = Animation::basic("opacity", 1.0, -1.0);
    blink.duration = 0.25;
    blink.speed = 0.5;
    blink.autoreverses = true;
    blink.repeatCount = Animation::kInfinite;
    blink.timingFunction = TimingFunction::easeIn();
    layer->addAnimation(blink, "blinker");
    const double t0 = now();
    const double easedHalf = TimingFunction::easeIn()(0.5);
    EXPECT_NEAR(easedHalf, 0.3153, 1e-3) << "ease-in is slow at first";
    EXPECT_NEAR(layer->presentationAt(t0 + 0.25).opacity, 1 - 2 * easedHalf, kTolerance);
    EXPECT_NEAR(layer->presentationAt(t0 + 0.5).opacity, -1, kTolerance);
    // One way takes 0.25 / 0.5 = 0.5 s, and the way back runs the same curve in reverse, so 0.75 s
    // shows what 0.25 s did: 1 - 2 * 0.3153 = 0.369. Easing the return as a fresh run would give
    // -0.369.
    EXPECT_NEAR(layer->presentationAt(t0 + 0.75).opacity, 1 - 2 * easedHalf, kTolerance);
    EXPECT_NEAR(layer->presentationAt(t0 + 1.0).opacity, 1, kTolerance);
}

TEST_F(LayerModel, KeyframesAreEvenlySpacedAndInterpolatedBetween) {
    Animation bounce = Animation::keyframe("position.y", {12.0, 16.0, 12.0, 12.0});
    bounce.duration = 0.9;
    layer->addAnimation(bounce, "bounce");
    const double t0 = now();
    // Four values make three spans of 0.3 s. At 0.15 s the first is half done, (12 + 16) / 2 = 14;
    // the last joins two equal values and stands still at 12.
    for (auto [t, y] : {std::pair{0.0, 12.0}, {0.15, 14.0}, {0.3, 16.0}, {0.45, 14.0}, {0.6, 12.0}, {0.75, 12.0}})
        EXPECT_NEAR(layer->presentationAt(t0 + t).position.y, y, kTolerance) << "at " << t;
}

TEST_F(LayerModel, UnknownKeyPathsAreRefused) {
    EXPECT_THROW(Animation::basic("transform.skew", 0.0, 1.0), std::invalid_argument);
    EXPECT_THROW(layer->setValueForKeyPath("bounds.size", 1.0), std::invalid_argument);
}

TEST_F(LayerModel, ChangesInATransactionAnimateFromWhatShowsAndTheCompletionRunsAfterIt) {
    root->addSublayer(layer);
    int completions = 0;
    layer->setCornerRadius(12);  // outside a transaction: at once
    EXPECT_EQ(layer->presentationAt(now()).cornerRadius, 12);
    {
        Transaction transaction(context, {0.5, TimingFunction::linear(), [&] { ++completions; }});
        layer->setCornerRadius(0);
        layer->setBackgroundColor({1, 0, 0, 1});
    }
    const double t0 = now();
    // Half of the 0.5 s has passed on a linear curve: 12 to 0 shows 6, and the alpha, which starts
    // from 0, shows 0.5.
    EXPECT_NEAR(layer->presentationAt(t0 + 0.25).cornerRadius, 6, kTolerance);
    EXPECT_NEAR(layer->presentationAt(t0 + 0.25).backgroundColor.alpha, 0.5, kTolerance);
    EXPECT_EQ(layer->model().cornerRadius, 0) << "the model holds the new value at once";

    dispatch.advanceSeconds(0.25);
    {
        Transaction transaction(context, {0.5, TimingFunction::linear(), {}});
        layer->setCornerRadius(12);  // turns back from the 6 that shows
    }
    EXPECT_NEAR(layer->presentationAt(now()).cornerRadius, 6, kTolerance);
    // Half way from 6 to 12 is 9. Starting from the model's 0 would give 6 here and a jump at the
    // start.
    EXPECT_NEAR(layer->presentationAt(now() + 0.25).cornerRadius, 9, kTolerance);

    EXPECT_EQ(completions, 0);
    // The first transaction's completion keeps its time although its radius change was overtaken:
    // 0.25 + 0.2499 = 0.4999 s is too early, and the last 0.0001 s makes it 0.5 s.
    dispatch.advanceSeconds(0.2499);
    EXPECT_EQ(completions, 0);
    dispatch.advanceSeconds(0.0001);
    EXPECT_EQ(completions, 1);
}

TEST_F(LayerModel, TheTransformScalesThenTurnsAboutXThenYThenZ) {
    // A 48 x 24 pill narrowed and turned on edge: left as a caret, a thin upright bar.
    layer->setBounds({48, 24});
    layer->setValueForKeyPath("transform.scale.x", 0.66);
    layer->setValueForKeyPath("transform.rotation.z", -kPi / 2);
    layer->setValueForKeyPath("transform.rotation.y", kPi);
    layer->setValueForKeyPath("transform.rotation.x", 10 * kPi / 21);
    // The order shows in the numbers. Scaling first shortens the half length to 24 * 0.66 = 15.84,
    // and the turn about x narrows the half height to about 0.9 before the turn about z stands the
    // length upright. With z before x, the length would be the one to shrink.
    const Affine m = layer->model().transform().projected();
    const Point right = m.apply({24, 0}), up = m.apply({0, 12});
    EXPECT_NEAR(right.x, 0, kTolerance);
    EXPECT_NEAR(std::abs(right.y), 24 * 0.66, kTolerance) << "the length runs upright";
    EXPECT_NEAR(std::abs(up.x), 12 * std::cos(10 * kPi / 21), kTolerance) << "the height is seen on edge";
    EXPECT_NEAR(up.y, 0, kTolerance);
}

TEST_F(LayerModel, LayersArePlacedByAnchorAndPositionAndPaintedByZPosition) {
    auto front = Layer::layer(context), back = Layer::layer(context);
    layer->setBounds({100, 50});
    layer->setAnchorPoint({0.5, 0.5});
    layer->setPosition({200, 100});
    front->setZPosition(100);
    root->addSublayer(layer);
    root->addSublayer(front);
    root->addSublayer(back);
    // The anchor is a fraction of the bounds and sits at the position: 200 - 0.5 * 100 = 150 and
    // 100 - 0.5 * 50 = 75.
    const Point corner = rendered(*layer, now()).toRoot.apply({0, 0});
    EXPECT_EQ(corner, (Point{150, 75}));
    std::vector<const Layer*> order;
    // Uses the frame that rendered() has just filled. front was added before back but is painted
    // last for its z of 100; layers of equal z keep the order in which they were added.
    for (const auto& item : frame) order.push_back(item.layer);
    EXPECT_EQ(order, (std::vector<const Layer*>{root.get(), layer.get(), back.get(), front.get()}));
}

TEST_F(LayerModel, OrderInActionsRunWhenALayerEntersTheShownTreeAndStartAgainEachTime) {
    auto parent = Layer::layer(context);
    parent->addSublayer(layer);
    Animation spin = Animation::basic("transform.rotation", kPi, -kPi);
    spin.repeatCount = Animation::kInfinite;
    layer->setActionForKey("onOrderIn", spin);
    EXPECT_EQ(layer->animationForKey("onOrderIn"), nullptr) << "not shown yet";

    // The layer enters through its parent, so the actions have to be looked for below the layer
    // being added as well.
    root->addSublayer(parent);
    ASSERT_NE(layer->animationForKey("onOrderIn"), nullptr);
    EXPECT_EQ(layer->animationForKey("onOrderIn")->beginTime, now());

    // Without this step both start times would be equal, and a restart could not be told from the
    // old animation.
    dispatch.advanceSeconds(0.1);
    parent->removeFromSuperlayer();
    root->addSublayer(parent);
    EXPECT_EQ(layer->animationForKey("onOrderIn")->beginTime, now()) << "restarted on entering again";
}

TEST_F(LayerModel, SublayersFadeInAndOutInsideATransactionAndGoAtOnceOutsideOne) {
    {
        Transaction transaction(context, {0.25, TimingFunction::linear(), {}});
        root->addSublayer(layer);
    }
    const double t0 = now();
    EXPECT_NEAR(rendered(*layer, t0 + 0.125).opacity, 0.5, kTolerance);
    EXPECT_EQ(rendered(*layer, t0 + 0.25).opacity, 1);

    // Lets the fade-in end, so that the fade-out starts from full opacity.
    dispatch.advanceSeconds(1);
    {
        Transaction transaction(context, {0.25, TimingFunction::linear(), {}});
        layer->removeFromSuperlayer();
    }
    const double t1 = now();
    EXPECT_EQ(layer->superlayer(), nullptr);
    // The layer has left its parent at once, yet root goes on drawing it until the fade ends: 1 -
    // 0.2 / 0.25 = 0.2.
    EXPECT_NEAR(rendered(*layer, t1 + 0.2).opacity, 0.2, kTolerance) << "still fading out";
    EXPECT_TRUE(root->animatingAt(t1 + 0.2));
    EXPECT_FALSE(isRendered(*layer, t1 + 0.25));
    EXPECT_FALSE(root->animatingAt(t1 + 0.25));

    root->addSublayer(layer);
    layer->removeFromSuperlayer();
    EXPECT_FALSE(isRendered(*layer, now())) << "gone at once";
}

TEST_F(LayerModel, OnlyAnimationsOfTheShownTreeKeepItAnimating) {
    Animation forever = Animation::basic("opacity", 1.0, 0.0);
    forever.repeatCount = Animation::kInfinite;
    layer->addAnimation(forever, "blink");
    EXPECT_FALSE(root->animatingAt(now()));
    root->addSublayer(layer);
    EXPECT_TRUE(root->animatingAt(now()));
    layer->removeAllAnimations();
    EXPECT_FALSE(root->animatingAt(now()));
}

}  // namespace
}  // namespace morvala::layers
