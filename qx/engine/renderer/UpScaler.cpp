#include "qx/engine/renderer/UpScaler.h"

#include "platform/gfx/Device.h"

namespace qx::engine::renderer {

math::Point2 UpScaler::computeRenderSize() {
    active = false;
    scale = {1.0f, 1.0f};
    auto* d = platform::gfx::currentDevice();
    if (!d) return {0, 0};
    return {s32(d->backBufferWidth()), s32(d->backBufferHeight())};
}

void UpScaler::begin() {}

void UpScaler::end() {}

} // namespace qx::engine::renderer
