#include "qx/engine/renderer/pp/PostProcessor.h"

#include "platform/gfx/Device.h"

namespace qx::engine::renderer::pp {

bool PostProcessor::isSupported() const {
    auto* d = platform::gfx::currentDevice();
    return d && d->caps().pixelShaderVersion >= 0xFFFF0200u;
}

void PostProcessor::begin() {
    if (!initialised) active = false;
}

void PostProcessor::end() {}

void PostProcessor::recreateTargets() {}

void PostProcessor::setClearColor() {}

void PostProcessor::releaseSavedSurfaces() {}

} // namespace qx::engine::renderer::pp
