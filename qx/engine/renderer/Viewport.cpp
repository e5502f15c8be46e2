#include "qx/engine/renderer/Viewport.h"

#include "platform/gfx/Device.h"
#include "qx/engine/scene/Camera.h"

namespace qx::engine::renderer {

void Viewport::begin() {
    auto* d = platform::gfx::currentDevice();
    if (d) d->setViewport({x, y, width, height, minZ, maxZ});
    if (camera) camera->apply();
    if (d) d->beginScene();
}

void Viewport::end() {
    if (auto* d = platform::gfx::currentDevice()) d->endScene();
}

std::vector<Viewport>& getViewports() {
    // Never destroyed, so it outlives the renderer and every static.
    static auto* list = new std::vector<Viewport>();
    return *list;
}

} // namespace qx::engine::renderer
