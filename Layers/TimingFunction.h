#pragma once

namespace morvala::layers {

// A media timing function: a cubic Bezier from (0, 0) to (1, 1) through two control points,
// mapping the fraction of an animation's duration to the fraction of its change.
class TimingFunction {
public:
    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    // The implicit animations' own curve.
    static TimingFunction standard() { return {0.25, 0.1, 0.25, 1}; }

    // The change at time fraction x in 0...1.
    double operator()(double x) const;

private:
    TimingFunction(double x1, double y1, double x2, double y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
    double x1_, y1_, x2_, y2_;
};

}  // namespace morvala::layers
