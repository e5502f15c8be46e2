#pragma once
// A 4x4 float matrix stored in rows, m[row][column]. Points are row vectors
// multiplied from the left, so the translation sits in the fourth row
// (m[3][0], m[3][1], m[3][2]). Default construction gives the identity.
#include "qx/code/Types.h"

namespace qx::math {

struct Matrix44 {
    f32 m[4][4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                   {0.0f, 1.0f, 0.0f, 0.0f},
                   {0.0f, 0.0f, 1.0f, 0.0f},
                   {0.0f, 0.0f, 0.0f, 1.0f}};

    constexpr Matrix44() = default;
    constexpr Matrix44(f32 m00, f32 m01, f32 m02, f32 m03,
                       f32 m10, f32 m11, f32 m12, f32 m13,
                       f32 m20, f32 m21, f32 m22, f32 m23,
                       f32 m30, f32 m31, f32 m32, f32 m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}

    bool operator==(const Matrix44&) const = default;

    // Process-wide identity matrices, ready before any dynamic initialisation.
    // The 2D animation transforms start from identity2D.
    static const Matrix44 identity;
    static const Matrix44 identity2D;
};

inline constexpr Matrix44 Matrix44::identity{};
inline constexpr Matrix44 Matrix44::identity2D{};

} // namespace qx::math
