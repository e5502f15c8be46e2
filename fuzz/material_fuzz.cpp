// Material resources (".ema"): stages, colours, texture matrices and their
// keyframe controllers, read through the material cache.
#include "fuzz/Graphics.h"
#include "fuzz/Resources.h"
#include "qx/engine/renderer/Material.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qx::engine;
    qx::fuzz::nullDevice();
    const AssetID id("in", "fuzz");
    qx::fuzz::putResource(id, FileType::Material, data, size);
    renderer::MaterialPtr material = renderer::MaterialCache::get(id, false, 0);
    if (material) {
        material->getTextureMatrix(0);
        material->clone();
    }
    return 0;
}
