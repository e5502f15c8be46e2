/*
 * Vector and matrix arithmetic for row vectors multiplied from the left, so in every product the
 * left matrix acts first and translation lives in row 3. Builders make scale, translation,
 * rotation and projection matrices; multiply composes them and the transform functions apply them
 * to points, directions or four-component vectors. Inversion works through minor, determinant and
 * the adjugate, all built on one 3x3 determinant routine.
 */
#include "qx/math/Math3D.h"

#include <cmath>

namespace qx::math {

f32 length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

f32 dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

f32 distanceSquared(const Vector3& a, const Vector3& b) {
    const Vector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void normalize(Vector3& v) {
    const f32 len = length(v);
    // Example: length 2 gives r = 1 / 2.0005, so the result has length about 0.99975, inside
    // TOLERANCE of 1; a length of 1.0003 is left as is, and so is a zero vector.
    if (len > 0.0f && std::fabs(len - 1.0f) >= TOLERANCE) {
        const f32 r = 1.0f / (len + TOLERANCE);
        v.x *= r;
        v.y *= r;
        v.z *= r;
    }
}

bool nearlyEqual(f32 a, f32 b) { return std::fabs(a - b) < TOLERANCE; }

Matrix44 createScale(f32 x, f32 y, f32 z) {
    Matrix44 m;
    m.m[0][0] = x;
    m.m[1][1] = y;
    m.m[2][2] = z;
    return m;
}

Matrix44 createTranslation(f32 x, f32 y, f32 z) {
    Matrix44 m;
    // Translation sits in the last row because points are row vectors with w = 1.
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

Matrix44 createRotationX(f32 angle) {
    Matrix44 m;
    const f32 c = std::cos(angle), s = std::sin(angle);
    m.m[1][1] = c;
    m.m[1][2] = s;
    // The sign of s sits in row 2 rather than row 1 because points multiply from the left; the
    // same holds for the Y and Z builders.
    m.m[2][1] = -s;
    m.m[2][2] = c;
    return m;
}

Matrix44 createRotationY(f32 angle) {
    Matrix44 m;
    const f32 c = std::cos(angle), s = std::sin(angle);
    m.m[0][0] = c;
    m.m[0][2] = -s;
    m.m[2][0] = s;
    m.m[2][2] = c;
    return m;
}

Matrix44 createRotationZ(f32 angle) {
    Matrix44 m;
    const f32 c = std::cos(angle), s = std::sin(angle);
    m.m[0][0] = c;
    m.m[0][1] = s;
    m.m[1][0] = -s;
    m.m[1][1] = c;
    return m;
}

Matrix44 createRotation(f32 x, f32 y, f32 z) {
    // Rotates about x first, then y, then z.
    return multiply(multiply(createRotationX(x), createRotationY(y)), createRotationZ(z));
}

Matrix44 createTransform(const Vector3& scale, const Vector3& rotation, const Vector3& translation) {
    return multiply(multiply(createScale(scale.x, scale.y, scale.z), createRotation(rotation.x, rotation.y, rotation.z)),
                    createTranslation(translation.x, translation.y, translation.z));
}

Matrix44 createPerspective(f32 fieldOfView, f32 aspect, f32 nearPlane, f32 farPlane) {
    const f32 yScale = 1.0f / std::tan(fieldOfView * 0.5f);
    const f32 xScale = yScale / aspect;
    // With near 1 and far 100, depth is about -1.0101; a point at z = -1 gives clip z 0 over w 1,
    // and at z = -100 it gives 100 over w 100, which is 1.
    const f32 depth = farPlane / (nearPlane - farPlane);
    return Matrix44(xScale, 0, 0, 0,
                    0, yScale, 0, 0,
                    0, 0, depth, -1,
                    0, 0, nearPlane * depth, 0);
}

Matrix44 createOrthographic(f32 width, f32 height, f32 nearPlane, f32 farPlane) {
    // With near 1 and far 100, z = -1 maps to 0 and z = -100 to -99 / -99 = 1, with w kept at 1.
    const f32 depth = 1.0f / (nearPlane - farPlane);
    return Matrix44(2.0f / width, 0, 0, 0,
                    0, 2.0f / height, 0, 0,
                    0, 0, depth, 0,
                    0, 0, nearPlane * depth, 1);
}

Matrix44 multiply(const Matrix44& a, const Matrix44& b) {
    Matrix44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

Matrix44& operator*=(Matrix44& m, f32 s) {
    for (auto& row : m.m)
        for (f32& v : row) v *= s;
    return m;
}

Vector3 transformPoint(const Vector3& v, const Matrix44& m) {
    // No division by w, so this fits affine matrices; projections need transformVector4 and a
    // manual divide.
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]};
}

Vector3 transformDirection(const Vector3& v, const Matrix44& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

Vector4 transformVector4(const Vector4& v, const Matrix44& m) {
    Vector4 r;
    const f32 in[4] = {v.x, v.y, v.z, v.w};
    f32 out[4];
    for (int c = 0; c < 4; ++c) out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + in[3] * m.m[3][c];
    r.x = out[0];
    r.y = out[1];
    r.z = out[2];
    r.w = out[3];
    return r;
}

f32 get(const Matrix44& m, s32 row, s32 column) {
    // Indices outside 1..4 give 0 instead of reading outside the array.
    if (row < 1 || row > 4 || column < 1 || column > 4) return 0.0f;
    return m.m[row - 1][column - 1];
}

// The parentheses keep a function-like macro named minor from expanding here.
f32(minor)(const Matrix44& m, s32 row, s32 column) {
    f32 a[3][3];
    int r = 0;
    for (int i = 0; i < 4; ++i) {
        // Row and column are 1-based, so row 1 skips array row 0.
        if (i == row - 1) continue;
        int c = 0;
        for (int j = 0; j < 4; ++j) {
            if (j == column - 1) continue;
            a[r][c++] = m.m[i][j];
        }
        ++r;
    }
    // Rule of Sarrus.
    return a[0][0] * a[1][1] * a[2][2] + a[0][1] * a[1][2] * a[2][0] + a[0][2] * a[1][0] * a[2][1] -
           a[0][2] * a[1][1] * a[2][0] - a[0][0] * a[1][2] * a[2][1] - a[0][1] * a[1][0] * a[2][2];
}

f32 determinant(const Matrix44& m) {
    // Laplace expansion along the first row with alternating signs.
    return m.m[0][0] * (minor)(m, 1, 1) - m.m[0][1] * (minor)(m, 1, 2) + m.m[0][2] * (minor)(m, 1, 3) -
           m.m[0][3] * (minor)(m, 1, 4);
}

bool invert(Matrix44& m) {
    const f32 det = determinant(m);
    // A zero or non-finite determinant leaves m untouched and returns false.
    if (det == 0.0f || !std::isfinite(det)) return false;
    Matrix44 adj;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The parity of r + c is the same whether counted from 0 or 1, so the cofactor sign
            // matches the 1-based minor.
            const f32 cof = ((r + c) % 2 ? -1.0f : 1.0f) * (minor)(m, r + 1, c + 1);
            adj.m[c][r] = cof;  // transposed: the adjugate
        }
    const f32 inv = 1.0f / det;
    adj *= inv;
    m = adj;
    return true;
}

Matrix44 getInverse(const Matrix44& m) {
    Matrix44 r = m;
    // A singular matrix comes back as an unchanged copy.
    invert(r);
    return r;
}

void transpose(Matrix44& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) {
            const f32 t = m.m[r][c];
            m.m[r][c] = m.m[c][r];
            m.m[c][r] = t;
        }
}

void translate(Matrix44& m, f32 x, f32 y, f32 z) {
    // Adds x times row 0, y times row 1 and z times row 2 to row 3, which is the product of the
    // translation matrix and m.
    for (int c = 0; c < 4; ++c) m.m[3][c] += x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c];
}

bool nearlyEqual(const Matrix44& a, const Matrix44& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!nearlyEqual(a.m[r][c], b.m[r][c])) return false;
    return true;
}

bool Sphere::isDisjoint(const Sphere& other) const {
    const f32 r = radius + other.radius;
    // Comparing squares avoids a square root; spheres that exactly touch count as not disjoint.
    return distanceSquared(center, other.center) > r * r;
}

} // namespace qx::math
