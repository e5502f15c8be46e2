#pragma once
// A path node: keys of a point with an incoming and an outgoing control
// point. Between the keys the path is a cubic Bezier curve from a key's
// point through its outgoing control and the next key's incoming control.
#include "qx/engine/scene/SceneObject.h"
#include "qx/streams/BinaryStream.h"

#include <vector>

namespace qx::engine::scene {

struct SplineKey {
    math::Vector3 inControl;
    math::Vector3 point;
    math::Vector3 outControl;
};

class Spline : public SceneObject {
public:
    Spline() : SceneObject(TYPE_SPLINE) {}

    // t 0 is the first key's point, 1 the last key's; (0, 0, 0) without keys.
    math::Vector3 getPoint(f32 t) const;
    f32 getLength() const { return 0.0f; }
    // s32 count, then count keys of nine f32 (in, point, out).
    bool write(streams::BOStream& stream) const;
    // Appends the keys as read; false on a short read or a negative count.
    bool read(streams::BIStream& stream);

    s32 count = 0;
    std::vector<SplineKey> keys;
    std::vector<f32> segmentValues;
};

} // namespace qx::engine::scene
