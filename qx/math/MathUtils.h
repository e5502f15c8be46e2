#pragma once
// Small numeric helpers.
#include "qx/code/Types.h"

namespace qx::math {

// Square root by the inverse-square-root estimate with three Newton steps.
// An approximation; 0 gives 0.
f64 fastSqrt(f64 x);
f32 fastSqrt(f32 x);

// Zero bits above the highest set bit; 32 for 0.
s32 countLeadingZeros(u32 value);

// Brings value into [min, max]; returns whether it changed. NaN stays.
bool clamp(f32& value, f32 min, f32 max);
bool clamp(s32& value, s32 min, s32 max);

} // namespace qx::math
