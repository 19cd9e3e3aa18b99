#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "Layers/Geometry.h"

namespace morvala::layers {

// The animatable properties, each reached by its key path ("position.y", "opacity",
// "transform.rotation.z", "backgroundColor", ...).
enum class Property {
    PositionX,
    PositionY,
    Opacity,
    CornerRadius,
    BorderWidth,
    ZPosition,
    ScaleX,
    ScaleY,
    RotationX,
    RotationY,
    RotationZ,
    BackgroundColor,
    BorderColor,
    ForegroundColor,
};

using PropertyValue = std::variant<double, Color>;

// The property of a key path; "transform.rotation" is the rotation about z. Nothing for others.
std::optional<Property> propertyForKeyPath(std::string_view keyPath);
// Linear interpolation; both values must hold the same alternative.
PropertyValue interpolate(const PropertyValue& from, const PropertyValue& to, double fraction);

// A layer's values at one moment: its model values, or the ones its animations show.
struct LayerState {
    Size bounds;
    Point position;
    Point anchorPoint{0.5, 0.5};
    double opacity = 1;
    double cornerRadius = 0;
    double borderWidth = 0;
    double zPosition = 0;
    // The transform as the key paths "transform.scale.x/.y" and "transform.rotation.x/.y/.z" set it.
    double scaleX = 1;
    double scaleY = 1;
    double rotationX = 0;
    double rotationY = 0;
    double rotationZ = 0;
    Color backgroundColor = Color::clear();
    Color borderColor{0, 0, 0, 1};
    Color foregroundColor{1, 1, 1, 1};  // a text layer's text
    bool operator==(const LayerState&) const = default;

    PropertyValue get(Property property) const;
    void set(Property property, const PropertyValue& value);
    // Scale, then the rotations about x, y and z in this order.
    Transform3D transform() const;
    // From the layer's bounds to its superlayer's: about the anchor point, then to the position.
    Affine toSuperlayer() const;
};

}  // namespace morvala::layers
