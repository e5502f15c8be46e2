/*
 * Checks the seeded generator: a fixed seed gives a fixed sequence of draws and 64-bit states,
 * setSeed restarts it, and a limit maps a draw into [0, limit).
 */
#include "qx/math/Random.h"

#include <gtest/gtest.h>

using qx::math::Random;

TEST(Random, Seed1337GivesKnownSequenceAndRepeats) {
    Random r(1337);
    EXPECT_EQ(r.getSeed(), 1337u);
    EXPECT_EQ(r.getNext(), 2205156529u);
    EXPECT_EQ(r.getState(), 0x837004B133832F40ull);
    EXPECT_EQ(r.getNext(), 3148993343u);
    EXPECT_EQ(r.getState(), 0xBBB1D33FD1F18303ull);

    // Reseeding resets the state, so the same draws repeat.
    r.setSeed(1337);
    EXPECT_EQ(r.getNext(), 2205156529u);
    EXPECT_EQ(r.getNext(), 3148993343u);
}

TEST(Random, LimitScalesTheDrawIntoRange) {
    Random r(1337);
    // (2205156529 * 10) >> 32 == 5: the limit scales the upper bits, it is not a modulo.
    EXPECT_EQ(r.getNext(10), 5u);
    Random ones(99);
    // A limit of 1 must give 0 every time, and draws for a limit of 6 must stay below 6.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(ones.getNext(1), 0u);
    Random wide(7);
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(wide.getNext(6), 6u);
}

TEST(Random, SharedGeneratorIsOneInstance) {
    // getStatic must hand out the same object on every call.
    EXPECT_EQ(&Random::getStatic(), &Random::getStatic());
}
