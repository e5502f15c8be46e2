#pragma once
// Engine matrices as the graphics device takes them (same layout).
#include "platform/gfx/Device.h"
#include "qx/math/Matrix44.h"

#include <cstring>

namespace qx::engine::renderer {

inline platform::gfx::Matrix toDeviceMatrix(const math::Matrix44& m) {
    platform::gfx::Matrix out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

inline math::Matrix44 fromDeviceMatrix(const platform::gfx::Matrix& m) {
    math::Matrix44 out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

} // namespace qx::engine::renderer
