/*
 * Evaluates and loads keyframe curves and the controllers and clock built from them. Every load
 * first checks the caller's status and then reads through a status chained to it under the class's
 * name, so a failure deep in a curve marks the caller's status too. Each load reads into locals or
 * a fresh vector and commits only after every read succeeds, so a short record leaves the old
 * fields as they were. TransformController and TexMatrixController each hold one curve per channel
 * and evaluate them all at the same time t.
 */
#include "qx/engine/animation/Controllers.h"

#include "qx/fs/FileFunctions.h"
#include "qx/math/Math3D.h"

#include <cmath>

namespace qx::engine::animation {

namespace {

// Sets the error unless the status ignores errors; false for convenience.
bool readError(code::ErrorStatus& status) {
    if (!status.isIgnoringErrors()) status.setError();
    return false;
}

// A null parent never blocks, so a top-level load with no status still reads.
bool blocked(const code::ErrorStatus* parent) { return parent && parent->isError(); }

s64 bytesLeft(const fs::FilePtr& file) {
    const s32 length = fs::getLength(file);
    const s32 position = fs::getPosition(file);
    // Gives 0, not a negative count, when the position is at or past the end.
    return length > position ? s64(length) - position : 0;
}

} // namespace

// ------------------------------------------------------------------ curve

f32 HermiteFloatController::evaluate(f32 t) const {
    const size_t n = keys.size();
    if (n == 0) return defaultValue;
    if (n == 1) return keys[0].value;
    if (t <= keys[0].time) return keys[0].value;
    if (t >= keys[n - 1].time) return keys[n - 1].value;
    // Loop invariant: keys[lo].time < t <= keys[hi].time; it ends with hi == lo + 1, so hi is the
    // first key at or after t.
    size_t lo = 0, hi = n - 1;
    while (hi != lo + 1 && lo != hi) {
        const size_t mid = (lo + hi) / 2;
        if (t <= keys[mid].time) hi = mid;
        else lo = mid;
    }
    if (std::fabs(t - keys[lo].time) < math::TOLERANCE) return keys[lo].value;
    if (std::fabs(t - keys[hi].time) < math::TOLERANCE) {
        // Two keys at the same time make a step; arriving exactly at it gives the value after the
        // jump.
        if (hi < n - 1 && keys[hi + 1].time == keys[hi].time) return keys[hi + 1].value;
        return keys[hi].value;
    }
    // delta is above 0 here because t lies strictly after keys[lo].time and at or before
    // keys[hi].time.
    const f32 t0 = keys[lo].time, t1 = keys[hi].time;
    const f32 delta = t1 - t0;
    const f32 d = t - t0;
    const f32 y0 = keys[lo].value, m0 = keys[lo].tangent;
    const f32 y1 = keys[hi].value, m1 = keys[hi].tangent;
    const f32 e = 1.0f / delta;
    const f32 f = d * d * e;
    const f32 g = e * f;
    const f32 h = d * g;
    // Cubic Hermite in s = d / delta, with tangents scaled by delta. For keys (0, 0, 0) and (10,
    // 10, 0) at t = 5: s = 0.5, both value weights are 0.5, and the result is 5.
    return (2.0f * e * h - 3.0f * g + 1.0f) * y0 + (3.0f * g - 2.0f * e * h) * y1 + (d + h - 2.0f * f) * m0 +
           (h - f) * m1;
}

bool HermiteFloatController::load(const fs::FilePtr& file, code::ErrorStatus* parent) {
    if (blocked(parent)) return false;
    code::ErrorStatusChainVoid status(parent, "HermiteFloatController");
    keys.clear();
    u32 skipped = 0;
    s32 count = 0;
    u32 raw = 0;
    if (!fs::readU32(file, &skipped) || !fs::readFloat(file, &defaultValue) || !fs::readU32(file, &raw))
        return readError(status);
    count = s32(raw);
    // A raw count above 0x7FFFFFFF turns negative here and, like 0, leaves the curve with only its
    // default value.
    if (count <= 0) return true;
    // The count must fit what the file still holds (12 bytes a key).
    if (count >= MAX_KEY_COUNT || s64(count) * 12 > bytesLeft(file)) return readError(status);
    // Keys are read into a local vector, so keys stays empty after the clear above if any read
    // fails.
    std::vector<HermiteKey> read(static_cast<size_t>(count));
    for (HermiteKey& k : read) {
        if (!fs::readFloat(file, &k.time) || !fs::readFloat(file, &k.value) || !fs::readFloat(file, &k.tangent))
            return readError(status);
    }
    keys = std::move(read);
    return true;
}

// ------------------------------------------------------------------ controllers

void TransformController::evaluate(f32 t, math::Matrix44& out) const {
    out = math::Matrix44();
    // Only a missing translation x gives identity; any other missing curve gives 0, so a missing
    // scale curve scales that axis to 0.
    if (!curves[TX]) return;
    auto at = [&](s32 c) { return curves[c] ? curves[c]->evaluate(t) : 0.0f; };
    out = math::createTransform({at(SX), at(SY), at(SZ)}, {at(RX), at(RY), at(RZ)}, {at(TX), at(TY), at(TZ)});
}

bool TransformController::load(const fs::FilePtr& file, code::ErrorStatus* parent) {
    if (blocked(parent)) return false;
    code::ErrorStatusChainVoid status(parent, "TransformController");
    bool ok = true;
    duration = 0.0f;
    // On a failed curve the loop stops, and curves after it keep their earlier pointers, which are
    // null in a new controller.
    for (auto& c : curves) {
        auto curve = std::make_shared<HermiteFloatController>();
        if (!curve->load(file, &status)) {
            ok = false;
            break;
        }
        c = curve;
        // duration ends as the largest last-key time over the curves that loaded.
        if (curve->getLastKeyTime() > duration) duration = curve->getLastKeyTime();
    }
    return ok;
}

void TexMatrixController::evaluate(f32 t, math::Matrix44& out) const {
    auto at = [&](s32 c) { return curves[c] ? curves[c]->evaluate(t) : 0.0f; };
    out = createTextureMatrix(at(SCALE_U), at(SCALE_V), at(ROTATION_DEGREES), at(OFFSET_U), at(OFFSET_V));
}

bool TexMatrixController::load(const fs::FilePtr& file, code::ErrorStatus* parent) {
    if (blocked(parent)) return false;
    code::ErrorStatusChainVoid status(parent, "TexMatrixController");
    for (auto& c : curves) {
        auto curve = std::make_shared<HermiteFloatController>();
        if (!curve->load(file, &status)) return false;
        c = curve;
    }
    return true;
}

// ------------------------------------------------------------------ clock

void AnimationControl::update(f32 seconds) {
    if (paused || mode == MODE_FROZEN) return;
    time += speed * seconds;
    // Only one span is taken off, so with start 0 and end 30 a time of 32 becomes 2, while a step
    // past 60 stays beyond end.
    if (loop && time > end) time -= end - start;
}

bool AnimationControl::load(const fs::FilePtr& file, code::ErrorStatus* parent) {
    if (blocked(parent)) return false;
    code::ErrorStatusChainVoid status(parent, "AnimationControl");
    u32 loopWord = 0, modeWord = 0;
    f32 s = 0, e = 0;
    if (!fs::readFloat(file, &s) || !fs::readFloat(file, &e) || !fs::readU32(file, &loopWord) ||
        !fs::readU32(file, &modeWord))
        return readError(status);
    start = s;
    end = e;
    // Any loop word other than 1 reads as no loop.
    loop = loopWord == 1;
    mode = s32(modeWord);
    return true;
}

math::Matrix44 createTextureMatrix(f32 scaleU, f32 scaleV, f32 rotationDegrees, f32 offsetU, f32 offsetV) {
    const f32 a = rotationDegrees * math::DEGREES_TO_RADIANS;
    const f32 c = std::cos(a), s = std::sin(a);
    math::Matrix44 m;
    m.m[0][0] = c * scaleU;
    m.m[0][1] = -s * scaleV;
    m.m[1][0] = s * scaleU;
    m.m[1][1] = c * scaleV;
    // Moves the rotation centre to (0.5, 0.5). With scale 1, rotation 0 and offsets 0 both rows
    // give 0 and the matrix stays unchanged; offsetU 0.25 gives -0.25 here.
    m.m[3][0] = scaleU * (0.5f - (0.5f * s + 0.5f * c) - offsetU);
    m.m[3][1] = scaleV * (0.5f * s - 0.5f * c - 0.5f + offsetV) + 1.0f;
    return m;
}

} // namespace qx::engine::animation
