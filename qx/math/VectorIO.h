#pragma once
// Vectors read from engine resource files: little-endian f32 in order x, y, z (, w).
#include "qx/fs/File.h"
#include "qx/math/Vector.h"

namespace qx::math {

// False on a short read; the vector then keeps what arrived before it.
bool readVector3(const fs::FilePtr& file, Vector3& out);
bool readVector4(const fs::FilePtr& file, Vector4& out);

} // namespace qx::math
