/*
 * Steps a 64-bit linear congruential state, and maps each draw into a limit by multiply-and-shift
 * rather than a remainder.
 */
#include "qx/math/Random.h"

#include "qx/system/Timer.h"

namespace qx::math {

Random::Random(u32 seed_) {
    if (seed_ == 0)
        seed_ = static_cast<u32>(static_cast<u64>(system::Timer::getMicroseconds()));
    setSeed(seed_);
}

void Random::setSeed(u32 seed_) {
    seed = seed_;
    state = seed_;
    multiplier = Multiplier;
    increment = Increment;
}

u32 Random::getNext(u32 limit) {
    state = state * multiplier + increment;
    const u32 r = static_cast<u32>(state >> 32);
    if (limit == 0)
        return r;
    // For example, r = 0x80000000 with limit 10 gives (2^31 x 10) >> 32 = 5.
    return static_cast<u32>((u64(r) * limit) >> 32);
}

Random& Random::getStatic() {
    static Random shared(0);
    return shared;
}

} // namespace qx::math
