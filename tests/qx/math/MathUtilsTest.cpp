/*
 * Checks three numeric helpers: countLeadingZeros over 32 bits, clamp, which writes the clamped
 * value back and returns whether it changed it, and fastSqrt against std::sqrt.
 */
#include "qx/math/MathUtils.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace qx::math;

TEST(MathUtils, CountLeadingZeros) {
    const struct {
        u32 value;
        s32 zeros;
    } cases[] = {{0, 32}, {1, 31}, {2, 30}, {0xFFFF, 16}, {0x10000, 15}, {0x80000000u, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(countLeadingZeros(c.value), c.zeros) << c.value;
}

TEST(MathUtils, ClampReportsChange) {
    const struct {
        f32 in, out;
        bool changed;
    } cases[] = {{5, 3, true}, {2, 2, false}, {-1, 0, true}, {0, 0, false}, {3, 3, false}};
    // The same cases run for f32 and s32, and values equal to an end count as unchanged.
    for (const auto& c : cases) {
        f32 v = c.in;
        EXPECT_EQ(clamp(v, 0.0f, 3.0f), c.changed) << c.in;
        EXPECT_EQ(v, c.out);
        s32 i = static_cast<s32>(c.in);
        EXPECT_EQ(clamp(i, 0, 3), c.changed) << c.in;
        EXPECT_EQ(i, static_cast<s32>(c.out));
    }
    f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // NaN is left as it is and reports no change.
    EXPECT_FALSE(clamp(nan, 0.0f, 3.0f));
    EXPECT_TRUE(std::isnan(nan));
}

TEST(MathUtils, FastSqrtIsCloseToSqrt) {
    EXPECT_EQ(fastSqrt(0.0), 0.0);
    EXPECT_EQ(fastSqrt(0.0f), 0.0f);
    for (f64 x : {1e-6, 0.25, 1.0, 2.0, 10.0, 12345.678, 1e12}) {
        // The allowed relative error is 1e-9 for doubles and 1e-5 for floats, and zero must give
        // exactly zero.
        EXPECT_NEAR(fastSqrt(x), std::sqrt(x), std::sqrt(x) * 1e-9) << x;
        const f32 xf = static_cast<f32>(x);
        EXPECT_NEAR(fastSqrt(xf), std::sqrt(xf), std::sqrt(xf) * 1e-5f) << x;
    }
}
