/*
 * Implements the easing curves used by tweens and looks them up by number or by name. Every curve
 * takes elapsed time t, start value b, change c and duration d, and for t running from 0 to d goes
 * from b to b + c. easeIn shapes the start, easeOut shapes the end, and easeInOut shapes both.
 * There is one const instance of each curve in kInstances, in the same order as kNames, so
 * getEasing, getTweenType and getTweenTypeName all rely on the two tables lining up.
 */
#include "qx/engine/anim2d/tween/Easing.h"

#include <cmath>

namespace qx::engine::anim2d::tween {

namespace {

constexpr f32 kHalfPi = 1.5707964f;
constexpr f32 kPi = 3.1415927f;
constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kBack = 1.70158f;
constexpr f32 kBackInOut = 2.5949094f;  // kBack x 1.525

f32 pow2(f32 x) { return std::pow(2.0f, x); }

// Index i here names the curve at kInstances[i] and the TweenType value i, so the two tables must
// keep the same order.
const char* const kNames[TWEEN_COUNT] = {"sine", "quint", "quart", "quad",   "expo",
                                         "elastic", "cubic", "circ", "bounce", "back"};

const Sine sine;
const Quint quint;
const Quart quart;
const Quad quad;
const Expo expo;
const Elastic elastic;
const Cubic cubic;
const Circ circ;
const Bounce bounce;
const Back back;
const Easing* const kInstances[TWEEN_COUNT] = {&sine, &quint, &quart, &quad, &expo,
                                                &elastic, &cubic, &circ, &bounce, &back};

} // namespace

// ---- Quad
f32 Quad::easeIn(f32 t, f32 b, f32 c, f32 d) const {
    // For example, t = 1, b = 0, c = 10, d = 2 gives u = 0.5 and a result of 2.5.
    const f32 u = t / d;
    return c * u * u + b;
}
f32 Quad::easeOut(f32 t, f32 b, f32 c, f32 d) const {
    const f32 u = t / d;
    return -c * u * (u - 2.0f) + b;
}
f32 Quad::easeInOut(f32 t, f32 b, f32 c, f32 d) const {
    // w runs from 0 to 2 and splits the duration into halves. At t = d/2, w is 1 and the second
    // branch gives -c/2 * (0 * -2 - 1) = c/2, meeting the first half.
    const f32 w = t / (d / 2.0f);
    if (w < 1.0f) return c / 2.0f * w * w + b;
    return -c / 2.0f * ((w - 1.0f) * (w - 3.0f) - 1.0f) + b;
}

// ---- Cubic
f32 Cubic::easeIn(f32 t, f32 b, f32 c, f32 d) const {
    const f32 u = t / d;
    return c * u * u * u + b;
}
f32 Cubic::easeOut(f32 t, f32 b, f32 c, f32 d) const {
    // u runs from -1 to 0, so u^3 + 1 rises from 0 to 1.
    const f32 u = t / d - 1.0f;
    return c * (u * u * u + 1.0f) + b;
}
f32 Cubic::easeInOut(f32 t, f32 b, f32 c, f32 d) const {
    const f32 w = t / (d / 2.0f);
    if (w < 1.0f) return c / 2.0f * w * w * w + b;
    const f32 v = w - 2.0f;
    return c / 2.0f * (v * v * v + 2.0f) + b;
}

// ---- Quart
f32 Quart::easeIn(f32 t, f32 b, f32 c, f32 d) const {
    const f32 u = t / d;
    return c * u * u * u * u + b;
}
f32 Quart::easeOut(f32 t, f32 b, f32 c, f32 d) const {
    const f32 u = t / d - 1.0f;
    return -c * (u * u * u * u - 1.0f) + b;
}
f32 Quart::easeInOut(f32 t, f32 b, f32 c, f32 d) const {
    const f32 w = t / (d / 2.0f);
    if (w < 1.0f) return c / 2.0f * w * w * w * w + b;
    const f32 v = w - 2.0f;
    return -c / 2.0f * (v * v * v * v - 2.0f) + b;
}

// ---- Quint
f32 Quint::easeIn(f32 t, f32 b, f32 c, f32 d) const {
    const f32 u = t / d;
    return c * u * u * u * u * u + b;
}
f32 Quint::easeOut(f32 t, f32 b, f32 c, f32 d) const {
    const f32 u = t / d - 1.0f;
    return c * (u * u * u * u * u + 1.0f) + b;
}
f32 Quint::easeInOut(f32 t, f32 b, f32 c, f32 d) const {
    const f32 w = t / (d / 2.0f);
    if (w < 1.0f) return c / 2.0f * w * w * w * w * w + b;
    const f32 v = w - 2.0f;
    return c / 2.0f * (v * v * v * v * v + 2.0f) + b;
}

// ---- Sine
f32 Sine::easeIn(f32 t, f32 b, f32 c, f32 d) const { return -c * std::cos(t / d * kHalfPi) + c + b; }
f32 Sine::easeOut(f32 t, f32 b, f32 c, f32 d) const { return c * std::sin(t / d * kHalfPi) + b; }
f32 Sine::easeInOut(f32 t, f32 b, f32 c, f32 d) const { return -c / 2.0f * (std::cos(kPi * t / d) - 1.0f) + b; }

// ---- Circ
f32 Circ::easeIn(f32 t, f32 b, f32 c, f32 d) const {
    const f32 u = t / d;
    return -c * (std::sqrt(1.0f - u * u) - 1.0f) + b;
}
f32 Circ::easeOut(f32 t, f32 b, f32 c, f32 d) const {
    const f32 u = t / d - 1.0f;
    return c * std::sqrt(1.0f - u * u) + b;
}
f32 Circ::easeInOut(f32 t, f32 b, f32 c, f32 d) const {
    const f32 w = t / (d / 2.0f);
    if (w < 1.0f) return -c / 2.0f * (std::sqrt(1.0f - w * w) - 1.0f) + b;
    const f32 v = w - 2.0f;
    return c / 2.0f * (std::sqrt(1.0f - v * v) + 1.0f) + b;
}

// ---- Expo
f32 Expo::easeIn(f32 t, f32 b, f32 c, f32 d) const {
    // pow2(-10) is not 0, so t = 0 is special-cased to return b exactly.
    if (t == 0.0f) return b;
    return c * pow2(10.0f * (t / d - 1.0f)) + b;
}
f32 Expo::easeOut(f32 t, f32 b, f32 c, f32 d) const {
    // Likewise, t = d is special-cased to end exactly at b + c.
    if (t == d) return b + c;
    return c * (1.0f - pow2(-10.0f * t / d)) + b;
}
f32 Expo::easeInOut(f32 t, f32 b, f32 c, f32 d) const {
    // Both ends are pinned, because the exponential never quite reaches them.
    if (t == 0.0f) return b;
    if (t == d) return b + c;
    const f32 w = t / (d / 2.0f);
    if (w < 1.0f) return c / 2.0f * pow2(10.0f * (w - 1.0f)) + b;
    return c / 2.0f * (2.0f - pow2(-10.0f * (w - 1.0f))) + b;
}

// ---- Back
f32 Back::easeIn(f32 t, f32 b, f32 c, f32 d) const {
    const f32 u = t / d;
    return c * u * u * ((kBack + 1.0f) * u - kBack) + b;
}
f32 Back::easeOut(f32 t, f32 b, f32 c, f32 d) const {
    const f32 u = t / d - 1.0f;
    return c * (u * u * ((kBack + 1.0f) * u + kBack) + 1.0f) + b;
}
f32 Back::easeInOut(f32 t, f32 b, f32 c, f32 d) const {
    const f32 w = t / (d / 2.0f);
    if (w < 1.0f) return c / 2.0f * (w * w * ((kBackInOut + 1.0f) * w - kBackInOut)) + b;
    const f32 v = w - 2.0f;
    return c / 2.0f * (v * v * ((kBackInOut + 1.0f) * v + kBackInOut) + 2.0f) + b;
}

// ---- Elastic
f32 Elastic::easeIn(f32 t, f32 b, f32 c, f32 d) const {
    if (t == 0.0f) return b;
    const f32 u = t / d;
    if (u == 1.0f) return b + c;
    // The period p is 0.3 of the duration, and q shifts the phase by a quarter period. At u = 1 (v
    // = 0) the sine is sin(-pi/2) = -1, so the formula gives b + c, matching the guard above.
    const f32 p = d * 0.3f;
    const f32 q = p / 4.0f;
    const f32 v = u - 1.0f;
    return -(c * pow2(10.0f * v) * std::sin((v * d - q) * kTwoPi / p)) + b;
}
f32 Elastic::easeOut(f32 t, f32 b, f32 c, f32 d) const {
    if (t == 0.0f) return b;
    const f32 u = t / d;
    if (u == 1.0f) return b + c;
    const f32 p = d * 0.3f;
    const f32 q = p / 4.0f;
    return c * pow2(-10.0f * u) * std::sin((u * d - q) * kTwoPi / p) + c + b;
}
f32 Elastic::easeInOut(f32 t, f32 b, f32 c, f32 d) const {
    if (t == 0.0f) return b;
    const f32 w = t / (d / 2.0f);
    // w = 2 means t = d.
    if (w == 2.0f) return b + c;
    // The in-out curve uses a longer period of 0.45 of the duration.
    const f32 p = d * 0.45f;
    const f32 q = p / 4.0f;
    const f32 v = w - 1.0f;
    const f32 wave = std::sin((v * d - q) * kTwoPi / p);
    if (w < 1.0f) return -0.5f * (c * pow2(10.0f * v) * wave) + b;
    return c * pow2(-10.0f * v) * wave * 0.5f + c + b;
}

// ---- Bounce
f32 Bounce::easeOut(f32 t, f32 b, f32 c, f32 d) const {
    // Four parabolic arcs, each lifted by its added constant. The first starts at b when u = 0,
    // and each later arc peaks closer to b + c.
    f32 u = t / d;
    if (u < 0.36363637f) return c * (7.5625f * u * u) + b;
    if (u < 0.72727275f) {
        u -= 0.54545456f;
        return c * (7.5625f * u * u + 0.75f) + b;
    }
    if (u < 0.90909094f) {
        u -= 0.8181818f;
        return c * (7.5625f * u * u + 0.9375f) + b;
    }
    u -= 0.95454544f;
    return c * (7.5625f * u * u + 0.984375f) + b;
}
// easeIn mirrors easeOut in time. At t = 0, easeOut(d) gives c, so the result is c - c + b = b.
f32 Bounce::easeIn(f32 t, f32 b, f32 c, f32 d) const { return c - easeOut(d - t, 0.0f, c, d) + b; }
f32 Bounce::easeInOut(f32 t, f32 b, f32 c, f32 d) const {
    // Each half runs over doubled time and is scaled by 0.5; the second half is lifted by c/2 so
    // the two halves meet.
    if (t < d / 2.0f) return easeIn(t * 2.0f, 0.0f, c, d) * 0.5f + b;
    return easeOut(t * 2.0f - d, 0.0f, c, d) * 0.5f + c * 0.5f + b;
}

// An out-of-range type falls back to Quad, while an unknown name in getTweenType falls back to
// sine.
const Easing& getEasing(u32 type) { return type < TWEEN_COUNT ? *kInstances[type] : quad; }

TweenType getTweenType(const std::string& name) {
    for (u32 i = 0; i < TWEEN_COUNT; ++i)
        if (name == kNames[i]) return TweenType(i);
    return TWEEN_SINE;
}

std::string getTweenTypeName(u32 type) { return type < TWEEN_COUNT ? kNames[type] : "unknown"; }

} // namespace qx::engine::anim2d::tween
