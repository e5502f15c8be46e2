/*
 * Fills fields one float at a time in x, y, z, w order; && stops at the first failed read, so
 * later fields are left untouched.
 */
#include "qx/math/VectorIO.h"

#include "qx/fs/FileFunctions.h"

namespace qx::math {

bool readVector3(const fs::FilePtr& file, Vector3& out) {
    return fs::readFloat(file, &out.x) && fs::readFloat(file, &out.y) && fs::readFloat(file, &out.z);
}

bool readVector4(const fs::FilePtr& file, Vector4& out) {
    return fs::readFloat(file, &out.x) && fs::readFloat(file, &out.y) && fs::readFloat(file, &out.z) &&
           fs::readFloat(file, &out.w);
}

} // namespace qx::math
