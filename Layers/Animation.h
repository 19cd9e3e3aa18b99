#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Layers/LayerState.h"
#include "Layers/TimingFunction.h"

namespace morvala::layers {

// A basic (from, to) or keyframe (values at evenly spaced times) animation of one property.
// Times are seconds on the layer context's clock; the animation shows nothing before it starts
// or after it ends, so the model value shows then.
struct Animation {
    static constexpr double kInfinite = std::numeric_limits<double>::infinity();

    // Throws std::invalid_argument for a key path that names no animatable property.
    static Animation basic(const std::string& keyPath, PropertyValue from, PropertyValue to);
    static Animation keyframe(const std::string& keyPath, std::vector<PropertyValue> values);

    std::string keyPath;
    Property property = Property::Opacity;
    std::vector<PropertyValue> values;  // from and to, or the keyframes
    double duration = 0.25;
    double speed = 1;
    double repeatCount = 1;  // kInfinite repeats for ever
    bool autoreverses = false;
    bool removedOnCompletion = true;
    TimingFunction timingFunction = TimingFunction::linear();
    double beginTime = 0;  // set when the animation is added to a layer

    // Seconds from begin to end; infinite when it repeats for ever.
    double activeDuration() const;
    bool endedAt(double t) const { return t >= beginTime + activeDuration(); }
    std::optional<PropertyValue> valueAt(double t) const;
};

}  // namespace morvala::layers
