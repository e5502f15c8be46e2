#pragma once
// The pointer's position for the current frame.
#include "qx/code/Types.h"
#include "qx/math/Vector.h"

namespace qx::input {

struct Pointer {
    s32 x = 0;
    s32 y = 0;
    bool inside = false; // the position lies in the window's client area

    constexpr Pointer() = default;
    constexpr Pointer(s32 x_, s32 y_) : x(x_), y(y_), inside(false) {}
    constexpr explicit Pointer(const math::Point2& p) : x(p.x), y(p.y), inside(true) {}
    constexpr Pointer(const math::Point2& p, bool inside_) : x(p.x), y(p.y), inside(inside_) {}
};

} // namespace qx::input
