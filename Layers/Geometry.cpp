/*
 * Does the arithmetic behind layer drawing: colour blending, composition of 2D maps, and 4x4
 * matrices for scaling and rotation. The matrix factories start from the identity and overwrite
 * only the entries they need, and products read left to right in order of application.
 */
#include "Layers/Geometry.h"

#include <cmath>

namespace morvala::layers {

Color Color::mix(const Color& to, double f) const {
    return {red + (to.red - red) * f, green + (to.green - green) * f, blue + (to.blue - blue) * f,
            alpha + (to.alpha - alpha) * f};
}

// Order matters: moving by 1 in x and then doubling gives tx = 1 * 2 + 0 = 2, while doubling first
// and then moving gives tx = 1.
Affine Affine::followedBy(const Affine& n) const {
    return {a * n.a + b * n.c,         a * n.b + b * n.d,         c * n.a + d * n.c,
            c * n.b + d * n.d,         tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
}

Transform3D Transform3D::operator*(const Transform3D& then) const {
    Transform3D r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += m[i][k] * then.m[k][j];
            r.m[i][j] = sum;
        }
    }
    return r;
}

Transform3D Transform3D::scale(double x, double y, double z) {
    Transform3D r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

// Counter-clockwise about each axis seen from its positive end, as the layer framework turns.
Transform3D Transform3D::rotationX(double angle) {
    Transform3D r;
    const double c = std::cos(angle), s = std::sin(angle);
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

Transform3D Transform3D::rotationY(double angle) {
    Transform3D r;
    const double c = std::cos(angle), s = std::sin(angle);
    r.m[0][0] = c;
    // The minus sits in the first row here, unlike the other two axes, because a positive turn
    // about y carries +z towards +x.
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

Transform3D Transform3D::rotationZ(double angle) {
    Transform3D r;
    const double c = std::cos(angle), s = std::sin(angle);
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

}  // namespace morvala::layers
