#pragma once

#include <array>

namespace morvala::layers {

// Layer coordinates: points, y growing upward.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// Colour components and alpha in 0...1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    bool operator==(const Color&) const = default;

    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color white(double white, double alpha) { return {white, white, white, alpha}; }
    Color mix(const Color& to, double fraction) const;
};

// A 2D affine map: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const Affine&) const = default;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // This map followed by `then`.
    Affine followedBy(const Affine& then) const;
    static Affine translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
};

// A layer's 3D transform, for row vectors (p' = p M), so that A * B applies A first. The layer
// plane z = 0 is shown without perspective: the projection drops z.
struct Transform3D {
    std::array<std::array<double, 4>, 4> m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

    Transform3D operator*(const Transform3D& then) const;
    static Transform3D scale(double x, double y, double z);
    static Transform3D rotationX(double angle);
    static Transform3D rotationY(double angle);
    static Transform3D rotationZ(double angle);
    Affine projected() const { return {m[0][0], m[0][1], m[1][0], m[1][1], m[3][0], m[3][1]}; }
};

}  // namespace morvala::layers
