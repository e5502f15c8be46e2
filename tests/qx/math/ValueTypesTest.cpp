/*
 * Checks the small value types: default values, conversions from arrays and integer points, the
 * identity matrix, and the containment rules of integer and float rectangles.
 */
#include "qx/math/Matrix44.h"
#include "qx/math/Range.h"
#include "qx/math/Rect.h"
#include "qx/math/Vector.h"

#include <limits>

#include <gtest/gtest.h>

using namespace qx::math;

TEST(ValueTypes, DefaultsAndConversions) {
    EXPECT_EQ(Vector2(), Vector2(0, 0));
    // w defaults to 1, and so does the quaternion's first component.
    EXPECT_EQ(Vector4(), Vector4(0, 0, 0, 1));
    EXPECT_EQ(Quaternion(), Quaternion(1, 0, 0, 0));
    EXPECT_EQ(Range(), Range(0, 0));
    const f32 xy[2] = {1.5f, -2.0f};
    EXPECT_EQ(Vector2(xy), Vector2(1.5f, -2.0f));
    EXPECT_EQ(Vector2(Point2(-3, 7)), Vector2(-3.0f, 7.0f));
    EXPECT_EQ(Vector3(Point3(1, -2, 3)), Vector3(1.0f, -2.0f, 3.0f));
}

TEST(ValueTypes, MatrixDefaultsToIdentity) {
    const Matrix44 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f) << r << "," << c;
    EXPECT_EQ(Matrix44::identity, m);
    EXPECT_EQ(Matrix44::identity2D, m);
    // The 16 values fill rows in order, so the last four land in row 3.
    const Matrix44 t(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
    EXPECT_EQ(t.m[3][0], 5.0f);
    EXPECT_EQ(t.m[3][2], 7.0f);
}

TEST(ValueTypes, PointRectContainsInclusiveCells) {
    // Given as x, y, width and height, cells 0..9 by 0..4 are inside. The far column and row, at x
    // 10 and y 5, are not.
    const PointRect r(0, 0, 10, 5);
    const struct {
        Point2 p;
        bool inside;
    } cases[] = {{{0, 0}, true},  {{9, 4}, true},   {{10, 0}, false},
                 {{0, 5}, false}, {{-1, 0}, false}, {{5, -1}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    // A zero-sized rectangle contains no point, not even its own corner.
    EXPECT_FALSE(PointRect(3, 3, 0, 0).contains({3, 3}));
    // Near the integer limits the right edge must not wrap around.
    const s32 big = std::numeric_limits<s32>::max();
    // (big - 1) + 2 would overflow s32, yet big, the last cell, must still count as inside.
    EXPECT_TRUE(PointRect(big - 1, 0, 2, 1).contains({big, 0}));
}

TEST(ValueTypes, VectorRectContainsWholeCircle) {
    const VectorRect r(0, 0, 10, 10);
    // The circle may touch the edges: centre 5 with radius 5 reaches all four.
    EXPECT_TRUE(r.contains({5, 5}, 5));
    EXPECT_TRUE(r.contains({1, 1}, 1));
    // 1 - 1.5 = -0.5 crosses x = 0, 9.5 + 1 passes y = 10, and a zero-radius point at x 11 lies
    // outside.
    EXPECT_FALSE(r.contains({1, 5}, 1.5f));
    EXPECT_FALSE(r.contains({5, 9.5f}, 1));
    EXPECT_FALSE(r.contains({11, 5}, 0));
}
