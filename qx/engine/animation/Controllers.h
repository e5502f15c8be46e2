#pragma once
// Keyframe animation: cubic Hermite curves of one float, the controllers
// built from them (a node transform, an animated texture matrix) and the
// playback clock. Times are in time units; the clock runs 30 units per
// second by default.
//
// Records are little-endian and read through the file systems. Each load
// takes the caller's status: a status already in error reads nothing; a
// short read sets the error unless the status ignores errors. A count larger
// than the bytes left in the file is a read error too (nothing is allocated).
#include "qx/code/ErrorStatus.h"
#include "qx/code/Types.h"
#include "qx/fs/File.h"
#include "qx/math/Matrix44.h"

#include <memory>
#include <vector>

namespace qx::engine::animation {

struct HermiteKey {
    f32 time = 0.0f;
    f32 value = 0.0f;
    // Value per time unit: the outgoing and the incoming tangent of the key.
    f32 tangent = 0.0f;
};

class HermiteFloatController {
public:
    HermiteFloatController() = default;
    HermiteFloatController(f32 defaultValue, std::vector<HermiteKey> keys)
        : defaultValue(defaultValue), keys(std::move(keys)) {}

    f32 evaluate(f32 t) const;
    // 4 bytes skipped, f32 default, s32 key count, keys of {time, value, tangent}.
    // False (and no keys) when the record is short or its count cannot fit.
    bool load(const fs::FilePtr& file, code::ErrorStatus* parent);

    f32 getDefaultValue() const { return defaultValue; }
    const std::vector<HermiteKey>& getKeys() const { return keys; }
    // The last key's time, 0 without keys.
    f32 getLastKeyTime() const { return keys.empty() ? 0.0f : keys.back().time; }

    // Counts from this value on are read errors whatever the file holds.
    static constexpr s32 MAX_KEY_COUNT = 357913941;

private:
    f32 defaultValue = 0.0f;
    std::vector<HermiteKey> keys;
};
using HermiteFloatControllerPtr = std::shared_ptr<HermiteFloatController>;

// Translation, rotation (Euler radians) and scale of one node.
class TransformController {
public:
    enum Curve { TX, TY, TZ, RX, RY, RZ, SX, SY, SZ, CURVE_COUNT };

    // out = S x R x T of the curves at t; identity when translation x is absent.
    void evaluate(f32 t, math::Matrix44& out) const;
    // Nine curve records in the order of Curve, then the duration.
    bool load(const fs::FilePtr& file, code::ErrorStatus* parent);

    HermiteFloatControllerPtr curves[CURVE_COUNT];
    f32 duration = 0.0f;
};
using TransformControllerPtr = std::shared_ptr<TransformController>;

// The animated texture matrix of a material.
class TexMatrixController {
public:
    enum Curve { SCALE_U, SCALE_V, ROTATION_DEGREES, OFFSET_U, OFFSET_V, CURVE_COUNT };

    // The texture matrix of the five curves at t (absent curves give 0).
    void evaluate(f32 t, math::Matrix44& out) const;
    bool load(const fs::FilePtr& file, code::ErrorStatus* parent);

    HermiteFloatControllerPtr curves[CURVE_COUNT];
};
using TexMatrixControllerPtr = std::shared_ptr<TexMatrixController>;

// The playback clock.
struct AnimationControl {
    static constexpr s32 MODE_LOOP = 2;
    static constexpr s32 MODE_FROZEN = 5;

    f32 start = 0.0f;
    f32 end = 0.0f;
    bool loop = true;
    s32 mode = 0;
    f32 time = 0.0f;
    f32 speed = 30.0f;
    bool paused = false;

    // time += speed x seconds; past the end of a loop it wraps back once.
    void update(f32 seconds);
    // f32 start, f32 end, u32 loop (1 true), s32 mode.
    bool load(const fs::FilePtr& file, code::ErrorStatus* parent);
};

// The texture matrix of scale, rotation about the texture's centre (0.5,
// 0.5) and offset; the translation sits in the fourth row.
math::Matrix44 createTextureMatrix(f32 scaleU, f32 scaleV, f32 rotationDegrees, f32 offsetU, f32 offsetV);

} // namespace qx::engine::animation
