/*
 * Checks that a Button keeps the level in down and the one-update edges pressed and released, and
 * that Pointer has the right inside flag for each constructor.
 */
#include "qx/input/Button.h"
#include "qx/input/Pointer.h"

#include <gtest/gtest.h>

using namespace qx::input;

TEST(Button, EdgesLastOneUpdate) {
    Button b;
    // update returns true only on the update that releases the button; a press returns false.
    EXPECT_FALSE(b.update(true));
    EXPECT_TRUE(b.down);
    EXPECT_TRUE(b.pressed);
    EXPECT_FALSE(b.update(true)); // still held: no new press
    EXPECT_TRUE(b.down);
    EXPECT_FALSE(b.pressed);
    EXPECT_TRUE(b.update(false)); // released once
    EXPECT_FALSE(b.down);
    EXPECT_TRUE(b.released);
    EXPECT_FALSE(b.update(false));
    EXPECT_FALSE(b.released);

    // Constructing with true acts like a first update(true): down and pressed are both set.
    Button held(true);
    EXPECT_TRUE(held.down);
    EXPECT_TRUE(held.pressed);
    EXPECT_FALSE(held.released);
    held.reset();
    EXPECT_FALSE(held.down || held.pressed || held.released);
}

TEST(Pointer, Constructors) {
    const Pointer none;
    EXPECT_EQ(none.x, 0);
    EXPECT_FALSE(none.inside);
    const Pointer xy(3, 4);
    EXPECT_EQ(xy.y, 4);
    EXPECT_FALSE(xy.inside);
    // Built from a Point2, inside defaults to true; built from bare coordinates it is false.
    const Pointer p(qx::math::Point2(5, 6));
    EXPECT_EQ(p.x, 5);
    EXPECT_TRUE(p.inside);
    const Pointer q(qx::math::Point2(7, 8), false);
    EXPECT_EQ(q.y, 8);
    EXPECT_FALSE(q.inside);
}
