#pragma once
// A float interval; values drawn from it lie between min and max.
#include "qx/code/Types.h"

namespace qx::math {

struct Range {
    f32 min = 0.0f;
    f32 max = 0.0f;

    constexpr Range() = default;
    constexpr Range(f32 min_, f32 max_) : min(min_), max(max_) {}

    bool operator==(const Range&) const = default;
};

} // namespace qx::math
