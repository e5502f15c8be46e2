// Texture files loaded onto the (null) device, with its size limits.
#include "fuzz/FuzzSupport.h"
#include "fuzz/Graphics.h"
#include "qx/engine/renderer/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::fuzz::nullDevice();
    qx::engine::renderer::TexturePtr texture = qx::engine::renderer::TextureFileCache::load(
        qx::fuzz::putInput("textures/in.png", data, size));
    return 0;
}
