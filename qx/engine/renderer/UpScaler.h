#pragma once
// Renders at most at a maximum render size: when the back buffer is larger,
// frames go into a smaller render target of the back buffer's aspect, which
// is then stretched over the back buffer by a sprite. Mouse positions scale
// by the same factor (Renderer::getUpScaleFactor).
//
// Every device reset recomputes the render size; a back buffer within the
// limit switches the up-scaler off and the scale back to (1, 1).
#include "platform/gfx/Device.h"
#include "qx/code/Types.h"
#include "qx/math/Vector.h"

#include <memory>

namespace qx::engine::scene {
class Camera;
}

namespace qx::engine::renderer {

namespace pp {
class RenderTarget;
}
class QuadSprite;

class UpScaler {
public:
    // Without a limit (0) on a side, that side is never reduced.
    explicit UpScaler(const math::Point2& maxSize);
    ~UpScaler();
    UpScaler(const UpScaler&) = delete;
    UpScaler& operator=(const UpScaler&) = delete;

    // The render size for the current back buffer (Renderer::onDeviceReset
    // takes it as the back-buffer size). Builds the target, the sprite and
    // the camera when it is smaller than the back buffer.
    math::Point2 computeRenderSize();
    // Renderer::beginFrame, when active: redirects the frame into the target.
    void begin();
    // Renderer::endFrame: stretches the target over the back buffer.
    void end();
    const math::Vector2& getScale() const { return scale; }
    bool isActive() const { return active; }
    const std::shared_ptr<pp::RenderTarget>& getTarget() const { return target; }
    const std::shared_ptr<QuadSprite>& getSprite() const { return sprite; }

    // The maximum render size; the application frame writes it.
    s32 maxWidth = 0;
    s32 maxHeight = 0;

private:
    void releaseSaved();

    bool active = false;
    math::Vector2 scale{1.0f, 1.0f};
    std::shared_ptr<pp::RenderTarget> target;
    std::shared_ptr<QuadSprite> sprite;
    std::shared_ptr<scene::Camera> camera;
    platform::gfx::SurfacePtr savedBackBuffer;
    platform::gfx::SurfacePtr savedDepthSurface;
};

} // namespace qx::engine::renderer
