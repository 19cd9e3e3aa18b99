#include "Layers/TimingFunction.h"

#include <algorithm>

namespace morvala::layers {

namespace {

double bezier(double p1, double p2, double s) {
    const double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

}  // namespace

double TimingFunction::operator()(double x) const {
    x = std::clamp(x, 0.0, 1.0);
    // x(s) grows monotonically for control points in 0...1: bisect for the parameter.
    double lo = 0, hi = 1;
    for (int i = 0; i < 50; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(x1_, x2_, mid) < x ? lo : hi) = mid;
    }
    return bezier(y1_, y2_, (lo + hi) / 2);
}

}  // namespace morvala::layers
