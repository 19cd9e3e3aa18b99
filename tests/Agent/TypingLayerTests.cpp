/*
 * Checks the typing indicator, a pill with three bouncing dots that turns into a blinking caret
 * while waiting. The fixture puts the layer under a shown root and moves a simulated clock, so the
 * state at a moment can be computed instead of watched. Some checks ask for the presentation at a
 * future time, which needs no clock step. The blink is added when the turn to the caret completes,
 * so the tests for it must advance the clock.
 */
#include "Agent/TypingLayer.h"

#include <numbers>

#include <gtest/gtest.h>

#include "Layers/LayerTree.h"
#include "Platform/Sim/SimDispatch.h"

namespace morvala {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTolerance = 1e-6;
constexpr double kTurn = 0.25;  // the default transaction's duration
// Seconds for one full wave over the three dots, each of which has its peak a third of this later
// than the one before.
constexpr double kBounce = 0.8;

class TypingIndicator : public ::testing::Test {
protected:
    // The root is shown before the pill is added, so the wave starts at once, at the time a test
    // first reads from now().
    TypingIndicator() {
        context.setShownRoot(root.get(), true);
        root->addSublayer(pill);
    }
    double now() const { return context.now(); }
    double shownOpacity(const layers::Layer& layer, double t) const {
        for (const auto& item : layers::renderTree(*root, t))
            if (item.layer == &layer) return item.opacity;
        // No real opacity is negative, so -1 tells a layer missing from the render tree from one
        // that is fully transparent.
        return -1;
    }
    // Counts the keys instead of looking for one, so that a blink added twice would be noticed.
    int blinkers() const {
        int count = 0;
        for (const auto& key : pill->animationKeys()) count += key == "blinker";
        return count;
    }
    // The turn also squares the corners and hides the dots, so all of these must have arrived by
    // time t.
    void expectCaretShape(double t) const {
        const layers::LayerState s = pill->presentationAt(t);
        EXPECT_NEAR(s.scaleX, 0.66, kTolerance);
        EXPECT_NEAR(s.rotationZ, -kPi / 2, kTolerance);
        EXPECT_NEAR(s.rotationY, kPi, kTolerance);
        EXPECT_NEAR(s.rotationX, 1.4959965017094252, kTolerance);
        EXPECT_EQ(s.cornerRadius, 0);
        for (const auto& dot : {pill->dot1, pill->dot2, pill->dot3}) EXPECT_EQ(dot->presentationAt(t).opacity, 0);
    }
    void expectDotsShape(double t) const {
        const layers::LayerState s = pill->presentationAt(t);
        EXPECT_EQ(s.scaleX, 1);
        EXPECT_EQ(s.rotationX, 0);
        EXPECT_EQ(s.rotationY, 0);
        EXPECT_EQ(s.rotationZ, 0);
        EXPECT_EQ(s.cornerRadius, 12);
        for (const auto& dot : {pill->dot1, pill->dot2, pill->dot3}) EXPECT_EQ(dot->presentationAt(t).opacity, 1);
    }

    sim::SimDispatch dispatch;
    layers::LayerContext context{dispatch};
    std::shared_ptr<layers::Layer> root = layers::Layer::layer(context);
    std::shared_ptr<TypingLayer> pill = TypingLayer::layer(context);
};

TEST_F(TypingIndicator, IsAPillWithThreeWhiteDotsAboveTheOtherLayers) {
    const layers::LayerState& s = pill->model();
    EXPECT_EQ(s.bounds, (layers::Size{48, 24}));
    EXPECT_EQ(s.anchorPoint, (layers::Point{0.5, 0.5}));
    EXPECT_EQ(s.cornerRadius, 12);
    EXPECT_EQ(s.zPosition, 100);
    EXPECT_FALSE(pill->waiting());
    ASSERT_EQ(pill->sublayers().size(), 3u);
    const double xs[] = {12, 24, 36};
    for (int i = 0; i < 3; ++i) {
        const auto& dot = pill->sublayers()[static_cast<std::size_t>(i)];
        EXPECT_EQ(dot->model().position, (layers::Point{xs[i], 12}));
        EXPECT_EQ(dot->model().bounds, (layers::Size{7, 7}));
        EXPECT_EQ(dot->model().cornerRadius, 4);
        EXPECT_EQ(dot->model().backgroundColor, (layers::Color{1, 1, 1, 1}));
    }
    EXPECT_EQ(pill->dot1, pill->sublayers()[0]);
    EXPECT_EQ(pill->dot3, pill->sublayers()[2]);
}

TEST_F(TypingIndicator, EachDotRisesFourPointsInItsTurnOfTheWave) {
    const double t0 = now();
    struct Case {
        double fraction;
        double y1, y2, y3;
    };
    // The dots rest at y 12 and peak at 16. At 1/6 of a wave the first is halfway down and the
    // second halfway up, both at 14. The fraction 10 + 1/3 must match 1/3, which shows that the
    // wave repeats.
    for (const Case& c : {Case{0, 16, 12, 12}, Case{1.0 / 3, 12, 16, 12}, Case{2.0 / 3, 12, 12, 16}, Case{1, 16, 12, 12},
                          Case{1.0 / 6, 14, 14, 12}, Case{10 + 1.0 / 3, 12, 16, 12}}) {
        const double t = t0 + c.fraction * kBounce;
        EXPECT_NEAR(pill->dot1->presentationAt(t).position.y, c.y1, 1e-5) << "at " << c.fraction;
        EXPECT_NEAR(pill->dot2->presentationAt(t).position.y, c.y2, 1e-5) << "at " << c.fraction;
        EXPECT_NEAR(pill->dot3->presentationAt(t).position.y, c.y3, 1e-5) << "at " << c.fraction;
    }
}

TEST_F(TypingIndicator, TheDotsBounceOnlyOnceShownAndStartOverEachTime) {
    auto other = TypingLayer::layer(context);
    // A third of the way in, a running wave would have the second dot at its peak of 16.
    EXPECT_EQ(other->dot2->presentationAt(now() + kBounce / 3).position.y, 12) << "not shown: still";
    dispatch.advanceSeconds(kBounce / 3);
    root->addSublayer(other);
    // A wave counted from the layer's creation would have the first dot back at 12 by now.
    EXPECT_NEAR(other->dot1->presentationAt(now()).position.y, 16, 1e-5) << "the wave starts at its beginning";
}

TEST_F(TypingIndicator, WaitingTurnsThePillIntoACaretThatBlinksOnceTheTurnIsOver) {
    pill->setWaiting(true);
    const double t0 = now();
    EXPECT_TRUE(pill->waiting());
    const double eased = layers::TimingFunction::easeIn()(0.5);
    // The width goes from 1 to 0.66, a change of 0.34. The easing applies to the share of time
    // passed, here one half.
    EXPECT_NEAR(pill->presentationAt(t0 + kTurn / 2).scaleX, 1 - 0.34 * eased, kTolerance) << "ease-in";
    expectCaretShape(t0 + kTurn);

    dispatch.advanceSeconds(kTurn - 0.001);
    EXPECT_EQ(blinkers(), 0) << "no blink while turning";
    dispatch.advanceSeconds(0.001);
    ASSERT_EQ(blinkers(), 1);

    // One period is 1.0 s: fading out for 0.5 s, ease-in, below zero, then back.
    const double b = now();
    // The opacity runs from 1 to -1, a span of 2, so halfway through the fade it is 1 - 2 * eased.
    EXPECT_NEAR(pill->presentationAt(b + 0.25).opacity, 1 - 2 * eased, kTolerance);
    EXPECT_GT(shownOpacity(*pill, b + 0.25), 0.3);
    EXPECT_NEAR(pill->presentationAt(b + 0.5).opacity, -1, kTolerance);
    // The presentation value is -1 here, but what is drawn stops at 0, which keeps the caret dark
    // for a while instead of an instant.
    EXPECT_EQ(shownOpacity(*pill, b + 0.5), 0) << "hidden for part of each period";
    EXPECT_NEAR(pill->presentationAt(b + 1.0).opacity, 1, kTolerance);
}

TEST_F(TypingIndicator, WaitingTwiceTurnsAndBlinksOnce) {
    pill->setWaiting(true);
    dispatch.advanceSeconds(0.1);
    pill->setWaiting(true);
    dispatch.advanceSeconds(1);
    EXPECT_EQ(blinkers(), 1);
    // Counted from the first call, now is 1.1 s, so the expected start is 1.1 - 1 + 0.15 = 0.25 s,
    // the end of the first turn. A turn begun by the second call would have ended at 0.35 s.
    EXPECT_NEAR(pill->animationForKey("blinker")->beginTime, now() - 1 + 0.15, 1e-9) << "added by the first turn only";
}

TEST_F(TypingIndicator, TypingAgainStopsTheBlinkAtOnceAndTurnsBackToDots) {
    pill->setWaiting(true);
    dispatch.advanceSeconds(1);
    pill->setWaiting(false);
    // Checked before the clock moves: the blink goes at once, while the shape still needs a whole
    // turn to change back.
    EXPECT_EQ(blinkers(), 0);
    expectDotsShape(now() + kTurn);
}

TEST_F(TypingIndicator, DotsAgainBeforeTheTurnIsOverEndsWithoutABlink) {
    pill->setWaiting(true);
    dispatch.advanceSeconds(0.1);
    pill->setWaiting(false);
    // Passes the moment at 0.25 s when the abandoned turn would have ended, which must not add a
    // blink any more.
    dispatch.advanceSeconds(1);
    EXPECT_EQ(blinkers(), 0);
    expectDotsShape(now());
}

TEST_F(TypingIndicator, ABlinkLostWhileWaitingComesBackOnlyThroughTheDots) {
    pill->setWaiting(true);
    dispatch.advanceSeconds(1);
    // Takes the blink away without changing the waiting state. The next setWaiting(true) then sees
    // no change and adds nothing.
    pill->removeAllAnimations();
    pill->setWaiting(true);
    dispatch.advanceSeconds(1);
    EXPECT_EQ(blinkers(), 0);
    pill->setWaiting(false);
    // No time passes between the two calls, so the change of state alone is enough to start a new
    // turn, and its end brings back a single blink.
    pill->setWaiting(true);
    dispatch.advanceSeconds(kTurn);
    EXPECT_EQ(blinkers(), 1);
}

}  // namespace
}  // namespace morvala
