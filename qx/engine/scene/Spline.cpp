/*
 * Evaluates, writes and reads the keys of a path node. getPoint spreads t from 0 to 1 evenly over
 * the segments, one segment per pair of neighbouring keys, and evaluates the cubic Bezier of that
 * segment. read and write share the same layout: a count followed by nine floats per key.
 */
#include "qx/engine/scene/Spline.h"

#include "qx/math/Math3D.h"

#include <algorithm>
#include <cmath>

namespace qx::engine::scene {

using math::Vector3;

namespace {

// Reserving follows the keys that arrive, not the count a stream claims.
constexpr s32 RESERVE_LIMIT = 1024;

Vector3 bezier(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, f32 s) {
    const f32 r = 1.0f - s;
    return p0 * (r * r * r) + p1 * (3.0f * r * r * s) + p2 * (3.0f * r * s * s) + p3 * (s * s * s);
}

} // namespace

Vector3 Spline::getPoint(f32 t) const {
    if (keys.empty()) return {};
    if (t <= 0.0f || keys.size() == 1) return keys.front().point;
    if (t >= 1.0f) return keys.back().point;
    // Example: with 4 keys, t 0.5 gives position 1.5, so segment 1 and local s 0.5. The min keeps
    // the segment on the last pair when rounding brings position near the key count.
    const f32 position = t * f32(keys.size() - 1);
    const size_t segment = std::min(size_t(position), keys.size() - 2);
    const SplineKey& a = keys[segment];
    const SplineKey& b = keys[segment + 1];
    return bezier(a.point, a.outControl, b.inControl, b.point, position - f32(segment));
}

bool Spline::write(streams::BOStream& stream) const {
    stream << s32(keys.size());
    for (const SplineKey& k : keys)
        for (const Vector3* v : {&k.inControl, &k.point, &k.outControl}) stream << v->x << v->y << v->z;
    return stream.isGood();
}

bool Spline::read(streams::BIStream& stream) {
    s32 n = 0;
    stream >> n;
    if (!stream.isGood() || n < 0) return false;
    count = n;
    keys.reserve(size_t(std::min(n, RESERVE_LIMIT)));
    segmentValues.reserve(size_t(std::min(n, RESERVE_LIMIT)));
    for (s32 i = 0; i < n; ++i) {
        SplineKey k;
        for (Vector3* v : {&k.inControl, &k.point, &k.outControl}) stream >> v->x >> v->y >> v->z;
        if (!stream.isGood()) return false;
        keys.push_back(k);
    }
    return true;
}

} // namespace qx::engine::scene
