#pragma once
// Anything with a world position that particle effects can follow: the
// game's sprites, cursors and path trails derive from it, and a trigger
// with a parent places its emitters at the parent's x and y each update.
#include "qx/math/Vector.h"

namespace qx::engine::particles {

class WorldObject {
public:
    virtual ~WorldObject() = default;
    // World space: x right, y up.
    virtual math::Vector3 getWorldPosition() const = 0;
};

} // namespace qx::engine::particles
