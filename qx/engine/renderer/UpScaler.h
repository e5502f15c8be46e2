#pragma once
// Renders at most at a maximum render size: when the back buffer is larger,
// frames go into a smaller render target that is stretched over the back
// buffer.
//
// For now an inactive stand-in with the calls the renderer makes: the render
// size is always the back buffer's and the scale (1, 1).
#include "qx/code/Types.h"
#include "qx/math/Vector.h"

namespace qx::engine::renderer {

class UpScaler {
public:
    explicit UpScaler(const math::Point2& maxSize) : maxWidth(maxSize.x), maxHeight(maxSize.y) {}

    // The render size for the current back buffer (Renderer::onDeviceReset).
    math::Point2 computeRenderSize();
    // Renderer::beginFrame / endFrame, when active.
    void begin();
    void end();
    const math::Vector2& getScale() const { return scale; }
    bool isActive() const { return active; }

    s32 maxWidth = 0;
    s32 maxHeight = 0;

private:
    bool active = false;
    math::Vector2 scale{1.0f, 1.0f};
};

} // namespace qx::engine::renderer
