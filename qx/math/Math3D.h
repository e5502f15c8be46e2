#pragma once
// 3D operations on the shared vector and matrix types.
//
// Conventions: points are row vectors multiplied from the left (v' = v x M),
// so A x B applies A first; right-handed coordinates; Euler rotations are
// Rx x Ry x Rz; a node transform is S x R x T; angles in radians. Two values
// are nearly equal when they differ by less than TOLERANCE.
#include "qx/code/Types.h"
#include "qx/math/Matrix44.h"
#include "qx/math/Vector.h"

namespace qx::math {

constexpr f32 TOLERANCE = 0.0005f;
constexpr f32 DEGREES_TO_RADIANS = 0.01745329f;

// ---- Vector3
inline Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
inline Vector3 operator*(const Vector3& a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
// Each component times 1 / s.
inline Vector3 operator/(const Vector3& a, f32 s) {
    const f32 r = 1.0f / s;
    return {a.x * r, a.y * r, a.z * r};
}
f32 length(const Vector3& v);
f32 dot(const Vector3& a, const Vector3& b);
Vector3 cross(const Vector3& a, const Vector3& b);
f32 distanceSquared(const Vector3& a, const Vector3& b);
// In place: a vector whose length is above 0 and not within TOLERANCE of 1
// is multiplied by 1 / (length + TOLERANCE); others are left alone.
void normalize(Vector3& v);
bool nearlyEqual(f32 a, f32 b);

// ---- Matrix44
Matrix44 createScale(f32 x, f32 y, f32 z);
Matrix44 createTranslation(f32 x, f32 y, f32 z);
Matrix44 createRotationX(f32 angle);
Matrix44 createRotationY(f32 angle);
Matrix44 createRotationZ(f32 angle);
// Euler rotation: about x first, then y, then z.
Matrix44 createRotation(f32 x, f32 y, f32 z);
// S(scale) x R(rotation) x T(translation).
Matrix44 createTransform(const Vector3& scale, const Vector3& rotation, const Vector3& translation);
// Right-handed perspective by vertical field of view (clip depth 0..1).
Matrix44 createPerspective(f32 fieldOfView, f32 aspect, f32 nearPlane, f32 farPlane);
// Right-handed orthographic projection of a width x height view volume.
Matrix44 createOrthographic(f32 width, f32 height, f32 nearPlane, f32 farPlane);

// a x b: a acts first.
Matrix44 multiply(const Matrix44& a, const Matrix44& b);
inline Matrix44 operator*(const Matrix44& a, const Matrix44& b) { return multiply(a, b); }
Matrix44& operator*=(Matrix44& m, f32 s);
// (v, 1) x m without dividing by the fourth component.
Vector3 transformPoint(const Vector3& v, const Matrix44& m);
// (v, 0) x m: directions ignore the translation.
Vector3 transformDirection(const Vector3& v, const Matrix44& m);
Vector4 transformVector4(const Vector4& v, const Matrix44& m);
// Element at row and column counted 1..4; 0 for any other index.
f32 get(const Matrix44& m, s32 row, s32 column);
// Determinant of the 3x3 matrix left without that row and column (1-based).
f32(minor)(const Matrix44& m, s32 row, s32 column);
f32 determinant(const Matrix44& m);
// In place, by the adjugate over the determinant. A singular matrix is left
// unchanged and false is returned.
bool invert(Matrix44& m);
Matrix44 getInverse(const Matrix44& m);
void transpose(Matrix44& m);
// m = createTranslation(x, y, z) x m.
void translate(Matrix44& m, f32 x, f32 y, f32 z);
bool nearlyEqual(const Matrix44& a, const Matrix44& b);

// ---- bounding volumes

struct Sphere {
    Vector3 center;
    f32 radius = 0.0f;

    constexpr Sphere() = default;
    constexpr explicit Sphere(f32 r) : radius(r) {}
    constexpr Sphere(const Vector3& c, f32 r) : center(c), radius(r) {}

    // The spheres do not touch: the squared distance of the centres exceeds
    // the squared sum of the radii.
    bool isDisjoint(const Sphere& other) const;
};

// A pick ray: where it starts, a far point and the normalised direction.
struct Ray {
    Vector3 origin;
    Vector3 farPoint;
    Vector3 direction;
};

} // namespace qx::math
