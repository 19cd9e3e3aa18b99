/*
 * Turns an animation description into the value it shows at a given time. The two factories
 * resolve the key path once, so a built animation carries its property with it. valueAt depends on
 * activeDuration through endedAt to reject times outside the run, then folds the remaining time
 * into one cycle, eases it and picks a pair of neighbouring values.
 */
#include "Layers/Animation.h"

#include <cmath>
#include <stdexcept>

namespace morvala::layers {

namespace {

Property checkedProperty(const std::string& keyPath) {
    auto property = propertyForKeyPath(keyPath);
    if (!property) throw std::invalid_argument("no animatable property at key path " + keyPath);
    return *property;
}

}  // namespace

Animation Animation::basic(const std::string& keyPath, PropertyValue from, PropertyValue to) {
    Animation a;
    a.keyPath = keyPath;
    a.property = checkedProperty(keyPath);
    a.values = {std::move(from), std::move(to)};
    return a;
}

Animation Animation::keyframe(const std::string& keyPath, std::vector<PropertyValue> values) {
    if (values.empty()) throw std::invalid_argument("a keyframe animation needs values");
    Animation a;
    a.keyPath = keyPath;
    a.property = checkedProperty(keyPath);
    a.values = std::move(values);
    return a;
}

double Animation::activeDuration() const {
    if (duration <= 0 || speed <= 0) return 0;
    return duration * (autoreverses ? 2 : 1) * repeatCount / speed;
}

std::optional<PropertyValue> Animation::valueAt(double t) const {
    // A zero duration or speed makes activeDuration 0, so such an animation counts as ended from
    // its begin time and the divisions by duration below never meet zero.
    if (t < beginTime || endedAt(t) || values.empty()) return std::nullopt;
    const double local = (t - beginTime) * speed;
    const double cycle = duration * (autoreverses ? 2 : 1);
    double inCycle = std::fmod(local, cycle);
    if (autoreverses && inCycle >= duration) inCycle = cycle - inCycle;  // played backwards
    const double progress = timingFunction(inCycle / duration);
    if (values.size() == 1) return values.front();
    const double segments = static_cast<double>(values.size() - 1);
    const double scaled = progress * segments;
    // With three values and progress 0.75, scaled is 1.5, so the result lies halfway between
    // values 1 and 2. At progress 1 the cap keeps index + 1 inside the vector.
    const auto index = static_cast<std::size_t>(std::min(std::floor(scaled), segments - 1));
    return interpolate(values[index], values[index + 1], scaled - static_cast<double>(index));
}

}  // namespace morvala::layers
