/*
 * Collects the current mapping from the graphics device and the renderer; whichever is missing
 * leaves its defaults in place (size 0, scale 1, no small screen).
 */
#include "qx/input/MouseMapping.h"

#include "platform/gfx/Device.h"
#include "qx/engine/renderer/Renderer.h"

namespace qx::input {

MouseMapping currentMouseMapping() {
    MouseMapping mapping;
    if (const platform::gfx::Device* device = platform::gfx::currentDevice()) {
        mapping.backBufferWidth = s32(device->backBufferWidth());
        mapping.backBufferHeight = s32(device->backBufferHeight());
    }
    const engine::renderer::Renderer* r = engine::renderer::Renderer::getInstance();
    if (!r) return mapping;
    mapping.smallScreen = r->isSmallScreenEmulated();
    const math::Vector2& scale = r->getUpScaleFactor();
    mapping.scaleX = scale.x;
    mapping.scaleY = scale.y;
    // In this mode the up-scale factor is halved, so 2.0 becomes 1.0.
    if (r->isIos2xMode()) {
        mapping.scaleX *= 0.5f;
        mapping.scaleY *= 0.5f;
    }
    return mapping;
}

} // namespace qx::input
