#pragma once
// A device viewport with the camera it renders with, and the module-level
// list of viewports that the renderer lays out.
#include "qx/code/Types.h"

#include <memory>
#include <vector>

namespace qx::engine::scene {
class Camera;
}

namespace qx::engine::renderer {

using CameraPtr = std::shared_ptr<scene::Camera>;

struct Viewport {
    Viewport() = default;
    Viewport(u32 x, u32 y, u32 width, u32 height) : x(x), y(y), width(width), height(height) {}

    // Sets the device viewport, applies the camera when there is one, begins the scene.
    void begin();
    // Ends the scene.
    void end();

    u32 x = 0, y = 0, width = 0, height = 0;  // back-buffer pixels
    f32 minZ = 0.0f, maxZ = 1.0f;
    CameraPtr camera;
};

// The viewports of the current layout, drawn in order each frame.
std::vector<Viewport>& getViewports();

} // namespace qx::engine::renderer
