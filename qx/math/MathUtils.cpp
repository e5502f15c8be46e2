/*
 * Square roots are computed as x times a reciprocal square root, which starts from a bit-level
 * estimate and is refined by Newton steps; the f32 and s32 clamps share one template.
 */
#include "qx/math/MathUtils.h"

#include <bit>

namespace qx::math {

f64 fastSqrt(f64 x) {
    const u64 bits = 0x5FE6EC85E7DE30DAull - (std::bit_cast<u64>(x) >> 1);
    f64 y = std::bit_cast<f64>(bits);
    // Each pass roughly doubles the correct digits of y as an estimate of 1/sqrt(x).
    for (int i = 0; i < 3; ++i)
        y = y * (1.5 - 0.5 * x * y * y);
    // Since x / sqrt(x) = sqrt(x), x * y is the root.
    return x * y;
}

f32 fastSqrt(f32 x) {
    const u32 bits = 0x5F375A86u - (std::bit_cast<u32>(x) >> 1);
    f32 y = std::bit_cast<f32>(bits);
    for (int i = 0; i < 3; ++i)
        y = y * (1.5f - 0.5f * x * y * y);
    return x * y;
}

s32 countLeadingZeros(u32 value) { return std::countl_zero(value); }

namespace {

// Moves value into [min, max]; true when it had to move.
template <typename T>
bool clampInPlace(T& value, T min, T max) {
    if (value < min) {
        value = min;
        return true;
    }
    if (value > max) {
        value = max;
        return true;
    }
    return false;
}

} // namespace

bool clamp(f32& value, f32 min, f32 max) { return clampInPlace(value, min, max); }

bool clamp(s32& value, s32 min, s32 max) { return clampInPlace(value, min, max); }

} // namespace qx::math
