/*
 * Checks the 3D math helpers against hand-worked cases: normalisation with a small tolerance,
 * 1-based element access and minors, inversion, rotation and transform order, projections, sphere
 * overlap, and reading vectors from a file. Matrix44's 16-value constructor fills rows in order,
 * as get(m, 4, 3) == 15 shows.
 */
#include "qx/math/Math3D.h"

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/math/VectorIO.h"
#include "tests/support/ByteWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qx::math;

TEST(Math3D, NormalizeKeepsTheTolerance) {
    // The length is 5, yet the results are divided by 5.0005. A vector already of length 1 stays
    // exact, and the zero vector stays zero.
    Vector3 v(3, 0, 4);
    normalize(v);
    EXPECT_FLOAT_EQ(v.x, 3.0f / 5.0005f);
    EXPECT_FLOAT_EQ(v.z, 4.0f / 5.0005f);
    Vector3 unit(1, 0, 0);
    normalize(unit);
    EXPECT_EQ(unit, Vector3(1, 0, 0));
    Vector3 zero;
    normalize(zero);
    EXPECT_EQ(zero, Vector3());
    EXPECT_EQ(cross({1, 0, 0}, {0, 1, 0}), Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(distanceSquared({1, 2, 3}, {2, 4, 6}), 14.0f);
    // A difference of 0.0004 counts as equal, 0.0006 does not.
    EXPECT_TRUE(nearlyEqual(1.0f, 1.0004f));
    EXPECT_FALSE(nearlyEqual(1.0f, 1.0006f));
}

TEST(Math3D, ElementAccessAndMinors) {
    Matrix44 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // get takes a 1-based row and column: row 4 is 13..16, and its column 3 is 15. Index 0 or 5
    // gives 0.
    EXPECT_EQ(get(m, 1, 1), 1.0f);
    EXPECT_EQ(get(m, 4, 3), 15.0f);
    EXPECT_EQ(get(m, 0, 1), 0.0f);
    EXPECT_EQ(get(m, 5, 5), 0.0f);
    const Matrix44 d = createScale(2, 3, 4);
    // The parentheses stop a function-like macro named minor from expanding. Removing row and
    // column 4 of diag(2, 3, 4, 1) leaves 2 * 3 * 4 = 24, and removing 1, 1 leaves 3 * 4 * 1 = 12.
    EXPECT_FLOAT_EQ((minor)(d, 4, 4), 24.0f);
    EXPECT_FLOAT_EQ((minor)(d, 1, 1), 12.0f);
    EXPECT_FLOAT_EQ(determinant(d), 24.0f);
}

TEST(Math3D, InverseOfATransform) {
    const Matrix44 t = createTransform({2, 3, 0.5f}, {0.3f, -1.1f, 2.0f}, {10, -4, 7});
    const Matrix44 inv = getInverse(t);
    // Both products must match the identity within nearlyEqual's tolerance.
    EXPECT_TRUE(nearlyEqual(multiply(t, inv), Matrix44()));
    EXPECT_TRUE(nearlyEqual(multiply(inv, t), Matrix44()));
    // A singular matrix is refused and left as it was.
    Matrix44 flat = createScale(1, 0, 1);
    // A zero y scale makes the determinant 0.
    EXPECT_FALSE(invert(flat));
    EXPECT_EQ(flat, createScale(1, 0, 1));
}

TEST(Math3D, RotationAndTransformConventions) {
    const f32 quarter = 90.0f * DEGREES_TO_RADIANS;
    const Vector3 p = transformPoint({1, 0, 0}, createRotationZ(quarter));
    EXPECT_NEAR(p.x, 0, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);
    // x first, then y, then z.
    EXPECT_TRUE(nearlyEqual(createRotation(0.1f, 0.2f, 0.3f),
                            multiply(multiply(createRotationX(0.1f), createRotationY(0.2f)), createRotationZ(0.3f))));
    // Scale, then rotate, then translate.
    const Vector3 q = transformPoint({1, 0, 0}, createTransform({2, 2, 2}, {0, 0, quarter}, {5, 0, 0}));
    // (1,0,0) is scaled to (2,0,0), turned a quarter about z to (0,2,0), then moved 5 in x to
    // (5,2,0).
    EXPECT_NEAR(q.x, 5, 1e-5);
    EXPECT_NEAR(q.y, 2, 1e-5);
    Matrix44 m = createScale(2, 2, 2);
    // The offset is applied before the existing scale, so the origin lands at (2,4,6) rather than
    // (1,2,3).
    translate(m, 1, 2, 3);
    EXPECT_EQ(transformPoint({0, 0, 0}, m), Vector3(2, 4, 6));
    const Vector4 v = transformVector4({1, 1, 1, 0}, createTranslation(5, 5, 5));
    // With w = 0 the translation has no effect.
    EXPECT_EQ(v, Vector4(1, 1, 1, 0));
    // *= scales every element, so 2 * 0.5 = 1.
    m *= 0.5f;
    EXPECT_EQ(m.m[0][0], 1.0f);
    Matrix44 tr(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    transpose(tr);
    EXPECT_EQ(tr.m[0][3], 13.0f);
    EXPECT_EQ(tr.m[3][0], 4.0f);
}

TEST(Math3D, Projections) {
    // Right-handed: a point in front of the camera (negative z) at the near
    // plane maps to depth 0, at the far plane to depth 1.
    const Matrix44 p = createPerspective(90.0f * DEGREES_TO_RADIANS, 2.0f, 1.0f, 100.0f);
    const Vector4 n = transformVector4({0, 0, -1, 1}, p), f = transformVector4({0, 0, -100, 1}, p);
    EXPECT_NEAR(n.z / n.w, 0.0f, 1e-6);
    EXPECT_NEAR(f.z / f.w, 1.0f, 1e-6);
    const Matrix44 o = createOrthographic(200, 100, 1, 11);
    // A 200 by 100 box around the origin maps x = 100 and y = 50 to 1. z = -6 is halfway from -1
    // to -11, which gives 0.5.
    const Vector4 c = transformVector4({100, 50, -6, 1}, o);
    EXPECT_NEAR(c.x, 1, 1e-6);
    EXPECT_NEAR(c.y, 1, 1e-6);
    EXPECT_NEAR(c.z, 0.5f, 1e-6);
}

TEST(Math3D, SpheresTouchingAreNotDisjoint) {
    // Centres 2 apart with radii summing to 2 just touch, and touching counts as not disjoint.
    EXPECT_FALSE(Sphere({0, 0, 0}, 1).isDisjoint(Sphere({2, 0, 0}, 1)));
    EXPECT_TRUE(Sphere({0, 0, 0}, 1).isDisjoint(Sphere({2.01f, 0, 0}, 1)));
    EXPECT_EQ(Sphere(3).center, Vector3());
}

TEST(VectorIO, ReadsFloatsInOrderAndFailsOnShortFiles) {
    auto files = qx::fs::MemoryFileSystem::create();
    ASSERT_TRUE(files);
    // Seven floats, 28 bytes.
    files->addFile("v", qx::test::ByteWriter().f32v(1.5f).f32v(-2).f32v(3).f32v(4).f32v(5).f32v(6).f32v(7).bytes);
    auto file = qx::fs::open("v", qx::fs::MODE_READ, qx::fs::MemoryFileSystem::TEST_ID);
    ASSERT_TRUE(file);
    Vector3 v3;
    EXPECT_TRUE(readVector3(file, v3));
    EXPECT_EQ(v3, Vector3(1.5f, -2, 3));
    // At byte 16 only three floats remain, so the four-float read fails. At byte 12 exactly four
    // remain: 4, 5, 6, 7.
    qx::fs::seek(file, 16, qx::fs::ORIGIN_BEGIN);
    Vector4 v4;
    EXPECT_FALSE(readVector4(file, v4));  // three floats left
    file.reset();
    file = qx::fs::open("v", qx::fs::MODE_READ, qx::fs::MemoryFileSystem::TEST_ID);
    qx::fs::seek(file, 12, qx::fs::ORIGIN_BEGIN);
    EXPECT_TRUE(readVector4(file, v4));
    EXPECT_EQ(v4, Vector4(4, 5, 6, 7));
}
