/*
 * Maps key paths to properties and properties to the fields of a layer's state, so animations and
 * setters can handle any of them through one variant type. A path is looked up once, then get and
 * set do the access by enum value. The state also derives its geometry: transform combines scale
 * and rotations, and toSuperlayer places the result around the anchor point.
 */
#include "Layers/LayerState.h"

#include <array>
#include <string>
#include <utility>

namespace morvala::layers {

namespace {

// Two paths lead to RotationZ, so there is one entry more than there are properties. A new
// property needs an entry here and a case in both get and set.
constexpr std::array<std::pair<std::string_view, Property>, 15> kKeyPaths{{
    {"position.x", Property::PositionX},
    {"position.y", Property::PositionY},
    {"opacity", Property::Opacity},
    {"cornerRadius", Property::CornerRadius},
    {"borderWidth", Property::BorderWidth},
    {"zPosition", Property::ZPosition},
    {"transform.scale.x", Property::ScaleX},
    {"transform.scale.y", Property::ScaleY},
    {"transform.rotation.x", Property::RotationX},
    {"transform.rotation.y", Property::RotationY},
    {"transform.rotation.z", Property::RotationZ},
    {"transform.rotation", Property::RotationZ},
    {"backgroundColor", Property::BackgroundColor},
    {"borderColor", Property::BorderColor},
    {"foregroundColor", Property::ForegroundColor},
}};

}  // namespace

std::optional<Property> propertyForKeyPath(std::string_view keyPath) {
    for (const auto& [path, property] : kKeyPaths)
        if (path == keyPath) return property;
    return std::nullopt;
}

PropertyValue interpolate(const PropertyValue& from, const PropertyValue& to, double f) {
    // The alternative held by from decides the branch, and std::get throws std::bad_variant_access
    // if to holds the other one. The fraction is not clamped: from 10 to 20, 0.25 gives 12.5 and
    // 1.5 gives 25.
    if (const auto* a = std::get_if<double>(&from)) return *a + (std::get<double>(to) - *a) * f;
    return std::get<Color>(from).mix(std::get<Color>(to), f);
}

PropertyValue LayerState::get(Property property) const {
    switch (property) {
    case Property::PositionX: return position.x;
    case Property::PositionY: return position.y;
    case Property::Opacity: return opacity;
    case Property::CornerRadius: return cornerRadius;
    case Property::BorderWidth: return borderWidth;
    case Property::ZPosition: return zPosition;
    case Property::ScaleX: return scaleX;
    case Property::ScaleY: return scaleY;
    case Property::RotationX: return rotationX;
    case Property::RotationY: return rotationY;
    case Property::RotationZ: return rotationZ;
    case Property::BackgroundColor: return backgroundColor;
    case Property::BorderColor: return borderColor;
    case Property::ForegroundColor: return foregroundColor;
    }
    // Reached only for a value outside the enumerators.
    return 0.0;
}

void LayerState::set(Property property, const PropertyValue& value) {
    // The lambdas delay the extraction until the matching case runs; reading both alternatives up
    // front would throw for every value. A value of the wrong kind throws before its field is
    // changed.
    auto number = [&] { return std::get<double>(value); };
    auto color = [&] { return std::get<Color>(value); };
    switch (property) {
    case Property::PositionX: position.x = number(); break;
    case Property::PositionY: position.y = number(); break;
    case Property::Opacity: opacity = number(); break;
    case Property::CornerRadius: cornerRadius = number(); break;
    case Property::BorderWidth: borderWidth = number(); break;
    case Property::ZPosition: zPosition = number(); break;
    case Property::ScaleX: scaleX = number(); break;
    case Property::ScaleY: scaleY = number(); break;
    case Property::RotationX: rotationX = number(); break;
    case Property::RotationY: rotationY = number(); break;
    case Property::RotationZ: rotationZ = number(); break;
    case Property::BackgroundColor: backgroundColor = color(); break;
    case Property::BorderColor: borderColor = color(); break;
    case Property::ForegroundColor: foregroundColor = color(); break;
    }
}

Transform3D LayerState::transform() const {
    return Transform3D::scale(scaleX, scaleY, 1) * Transform3D::rotationX(rotationX) *
           Transform3D::rotationY(rotationY) * Transform3D::rotationZ(rotationZ);
}

// The anchor is moved to the origin first so that scaling and rotation leave it fixed, and it
// lands on position. With bounds 100 by 50, anchor (0.5, 0.5), x and y scale 2 and position (200,
// 100), the corner (0, 0) goes to (-50, -25), then (-100, -50), then (100, 50).
Affine LayerState::toSuperlayer() const {
    return Affine::translation(-anchorPoint.x * bounds.width, -anchorPoint.y * bounds.height)
        .followedBy(transform().projected())
        .followedBy(Affine::translation(position.x, position.y));
}

}  // namespace morvala::layers
