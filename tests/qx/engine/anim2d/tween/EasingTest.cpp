/*
 * Checks each easing form at start, middle and end, using the argument order time, begin, change,
 * duration. It also checks lookup by type number and by name, including unknown numbers and
 * unmatched names.
 */
#include <gtest/gtest.h>

#include "qx/engine/anim2d/tween/Easing.h"

using namespace qx::engine::anim2d::tween;

TEST(Easing, EveryFormAtStartMiddleAndEnd) {
    struct Case {
        u32 type;
        // Worked example for cubic: the in form gives 0.5^3 = 0.125 and the out form gives 1 -
        // 0.125.
        f32 in, out, inOut;  // at t = 0.5 of 1, from 0 by 1
    };
    const Case cases[] = {
        {TWEEN_SINE, 0.29289322f, 0.70710678f, 0.5f},
        {TWEEN_QUINT, 0.03125f, 0.96875f, 0.5f},
        {TWEEN_QUART, 0.0625f, 0.9375f, 0.5f},
        {TWEEN_QUAD, 0.25f, 0.75f, 0.5f},
        {TWEEN_EXPO, 0.03125f, 0.96875f, 0.5f},
        {TWEEN_ELASTIC, -0.015625f, 1.015625f, 0.5f},
        {TWEEN_CUBIC, 0.125f, 0.875f, 0.5f},
        {TWEEN_CIRC, 0.1339746f, 0.8660254f, 0.5f},
        {TWEEN_BOUNCE, 0.234375f, 0.765625f, 0.5f},
        {TWEEN_BACK, -0.0876975f, 1.0876975f, 0.5f},
    };
    for (const Case& c : cases) {
        const Easing& e = getEasing(c.type);
        const std::string name = getTweenTypeName(c.type);
        EXPECT_NEAR(e.easeIn(0.5f, 0.0f, 1.0f, 1.0f), c.in, 1e-5f) << name;
        EXPECT_NEAR(e.easeOut(0.5f, 0.0f, 1.0f, 1.0f), c.out, 1e-5f) << name;
        EXPECT_NEAR(e.easeInOut(0.5f, 0.0f, 1.0f, 1.0f), c.inOut, 1e-5f) << name;
        // Begin at b, end at b + c, also for another begin, change and duration.
        for (auto form : {&Easing::easeIn, &Easing::easeOut, &Easing::easeInOut}) {
            EXPECT_NEAR((e.*form)(0.0f, 0.0f, 1.0f, 1.0f), 0.0f, 1e-5f) << name;
            EXPECT_NEAR((e.*form)(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 1e-5f) << name;
            // With begin 3, change -2 and duration 4, time 0 gives 3 and time 4 gives 3 - 2 = 1.
            EXPECT_NEAR((e.*form)(0.0f, 3.0f, -2.0f, 4.0f), 3.0f, 1e-5f) << name;
            EXPECT_NEAR((e.*form)(4.0f, 3.0f, -2.0f, 4.0f), 1.0f, 1e-5f) << name;
        }
        // Each type's name maps back to the same type.
        EXPECT_EQ(getTweenType(name), c.type);
    }
}

TEST(Easing, ShapesAndNames) {
    // Back in dips below the start; Back out and Elastic out overshoot the end.
    EXPECT_NEAR(getEasing(TWEEN_BACK).easeIn(0.42f, 0.0f, 1.0f, 1.0f), -0.1f, 0.002f);
    // Elastic in-out meets itself at the middle.
    const Easing& elastic = getEasing(TWEEN_ELASTIC);
    EXPECT_NEAR(elastic.easeInOut(0.4999f, 0.0f, 1.0f, 1.0f), 0.5f, 0.01f);
    EXPECT_NEAR(elastic.easeInOut(0.5001f, 0.0f, 1.0f, 1.0f), 0.5f, 0.01f);

    // Type numbers outside the table fall back to the quad easing.
    EXPECT_EQ(&getEasing(10), &getEasing(TWEEN_QUAD));
    EXPECT_EQ(&getEasing(0xFFFFFFFFu), &getEasing(TWEEN_QUAD));
    EXPECT_EQ(getTweenType("Sine"), TWEEN_SINE);  // nothing matches
    EXPECT_EQ(getTweenType("bounce"), TWEEN_BOUNCE);
    // Name lookup is case-sensitive, and an unmatched or empty name yields TWEEN_SINE.
    EXPECT_EQ(getTweenType(""), TWEEN_SINE);
    // A number outside the table has the name "unknown".
    EXPECT_EQ(getTweenTypeName(10), "unknown");
}
