#pragma once
// Penner's easing curves: ten families, each with an ease-in, an ease-out and
// an ease-in-out form. t is the time elapsed, b the begin value, c the change
// and d the duration; every form gives b at t = 0 and b + c at t = d.
#include <string>

#include "qx/code/Types.h"

namespace qx::engine::anim2d::tween {

enum TweenType : u32 {
    TWEEN_SINE = 0,
    TWEEN_QUINT = 1,
    TWEEN_QUART = 2,
    TWEEN_QUAD = 3,
    TWEEN_EXPO = 4,
    TWEEN_ELASTIC = 5,
    TWEEN_CUBIC = 6,
    TWEEN_CIRC = 7,
    TWEEN_BOUNCE = 8,
    TWEEN_BACK = 9,
    TWEEN_COUNT = 10,
};

class Easing {
public:
    virtual ~Easing() = default;
    virtual f32 easeIn(f32 t, f32 b, f32 c, f32 d) const = 0;
    virtual f32 easeOut(f32 t, f32 b, f32 c, f32 d) const = 0;
    virtual f32 easeInOut(f32 t, f32 b, f32 c, f32 d) const = 0;
};

#define QX_TWEEN_CLASS(Name)                                  \
    class Name : public Easing {                              \
    public:                                                   \
        f32 easeIn(f32 t, f32 b, f32 c, f32 d) const override;    \
        f32 easeOut(f32 t, f32 b, f32 c, f32 d) const override;   \
        f32 easeInOut(f32 t, f32 b, f32 c, f32 d) const override; \
    };
QX_TWEEN_CLASS(Sine)
QX_TWEEN_CLASS(Quint)
QX_TWEEN_CLASS(Quart)
QX_TWEEN_CLASS(Quad)
QX_TWEEN_CLASS(Expo)
QX_TWEEN_CLASS(Elastic)
QX_TWEEN_CLASS(Cubic)
QX_TWEEN_CLASS(Circ)
QX_TWEEN_CLASS(Bounce)
QX_TWEEN_CLASS(Back)
#undef QX_TWEEN_CLASS

// The shared instance of that kind; a number above 9 gives Quad.
const Easing& getEasing(u32 type);
// Exact, case-sensitive name ("sine" .. "back"); any other name gives 0 (sine).
TweenType getTweenType(const std::string& name);
// The name, or "unknown" for a number outside the table.
std::string getTweenTypeName(u32 type);

} // namespace qx::engine::anim2d::tween
