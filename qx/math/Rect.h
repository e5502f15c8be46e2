#pragma once
// Axis-aligned rectangles: a position with a width and a height.
//   PointRect  (Rect<Point2, 1>): integer cells; the last column is x + width - 1.
//   VectorRect (Rect<Vector2, 0>): float extents.
#include <type_traits>

#include "qx/math/Vector.h"

namespace qx::math {

template <typename P, int Unit>
struct Rect {
    using Scalar = decltype(P::x);

    P position;
    Scalar width = 0;
    Scalar height = 0;

    constexpr Rect() = default;
    constexpr Rect(const P& pos, Scalar w, Scalar h) : position(pos), width(w), height(h) {}
    constexpr Rect(Scalar x, Scalar y, Scalar w, Scalar h) : position(x, y), width(w), height(h) {}

    bool operator==(const Rect&) const = default;

    // Inclusive cell test; an empty rectangle contains nothing.
    constexpr bool contains(const Point2& p) const
        requires std::is_same_v<P, Point2>
    {
        // Widened so that rectangles near the s32 limits do not overflow.
        const s64 right = s64(position.x) + width - Unit;
        const s64 bottom = s64(position.y) + height - Unit;
        return position.x <= p.x && p.x <= right && position.y <= p.y && p.y <= bottom;
    }

    // Whether the circle of the given centre and radius lies inside.
    constexpr bool contains(const Vector2& centre, f32 radius) const
        requires std::is_same_v<P, Vector2>
    {
        return position.x <= centre.x - radius && position.x + width >= centre.x + radius &&
               position.y <= centre.y - radius && position.y + height >= centre.y + radius;
    }
};

using PointRect = Rect<Point2, 1>;
using VectorRect = Rect<Vector2, 0>;

} // namespace qx::math
