#pragma once
// The engine's pseudo-random generator: a 64-bit linear congruential
// sequence whose upper 32 bits are the draws.
#include "qx/code/Types.h"

namespace qx::math {

class Random {
public:
    static constexpr u64 Multiplier = 0x5D588B656C078965ull;
    static constexpr u64 Increment = 0x269EC3ull;

    // A seed of 0 takes the low 32 bits of the microsecond timer.
    explicit Random(u32 seed = 0);

    // Restarts the sequence of the given seed.
    void setSeed(u32 seed);
    u32 getSeed() const { return seed; }
    u64 getState() const { return state; }

    // The next draw: the full 32-bit value when limit is 0, else a value in
    // [0, limit).
    u32 getNext(u32 limit = 0);

    // The generator shared by the game (seeded from the clock on first use).
    static Random& getStatic();

private:
    u64 state = 0;
    u64 multiplier = Multiplier;
    u64 increment = Increment;
    u32 seed = 0;
};

} // namespace qx::math
