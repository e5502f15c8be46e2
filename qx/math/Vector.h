#pragma once
// Plain vector, point and rotation values shared by the whole engine.
// The 3D operations on them live in their own headers beside this one.
#include "qx/code/Types.h"

namespace qx::math {

// Two 32-bit integers, e.g. a pixel or tile position.
struct Point2 {
    s32 x = 0;
    s32 y = 0;

    constexpr Point2() = default;
    constexpr Point2(s32 x_, s32 y_) : x(x_), y(y_) {}

    bool operator==(const Point2&) const = default;
};

// Three 32-bit integers.
struct Point3 {
    s32 x = 0;
    s32 y = 0;
    s32 z = 0;

    constexpr Point3() = default;
    constexpr Point3(s32 x_, s32 y_, s32 z_) : x(x_), y(y_), z(z_) {}

    bool operator==(const Point3&) const = default;
};

// Two floats; (0, 0) by default.
struct Vector2 {
    f32 x = 0.0f;
    f32 y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(f32 x_, f32 y_) : x(x_), y(y_) {}
    constexpr explicit Vector2(const f32 (&v)[2]) : x(v[0]), y(v[1]) {}
    constexpr Vector2(const Point2& p) : x(static_cast<f32>(p.x)), y(static_cast<f32>(p.y)) {}

    bool operator==(const Vector2&) const = default;
};

// Three floats; (0, 0, 0) by default.
struct Vector3 {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(f32 x_, f32 y_, f32 z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3(const Point3& p)
        : x(static_cast<f32>(p.x)), y(static_cast<f32>(p.y)), z(static_cast<f32>(p.z)) {}

    bool operator==(const Vector3&) const = default;
};

// Four floats; (0, 0, 0, 1) by default.
struct Vector4 {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
    f32 w = 1.0f;

    constexpr Vector4() = default;
    constexpr Vector4(f32 x_, f32 y_, f32 z_, f32 w_) : x(x_), y(y_), z(z_), w(w_) {}

    bool operator==(const Vector4&) const = default;
};

// A rotation, stored w first; the identity rotation by default.
struct Quaternion {
    f32 w = 1.0f;
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(f32 w_, f32 x_, f32 y_, f32 z_) : w(w_), x(x_), y(y_), z(z_) {}

    bool operator==(const Quaternion&) const = default;
};

} // namespace qx::math
