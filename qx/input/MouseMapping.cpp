#include "qx/input/MouseMapping.h"

#include "qx/engine/renderer/Renderer.h"

namespace qx::input {

MouseMapping currentMouseMapping() {
    MouseMapping mapping;
    const engine::renderer::Renderer* r = engine::renderer::Renderer::getInstance();
    if (!r) return mapping;
    mapping.smallScreen = r->isSmallScreenEmulated();
    const math::Vector2& scale = r->getUpScaleFactor();
    mapping.scaleX = scale.x;
    mapping.scaleY = scale.y;
    if (r->isIos2xMode()) {
        mapping.scaleX *= 0.5f;
        mapping.scaleY *= 0.5f;
    }
    return mapping;
}

} // namespace qx::input
