#include "pibwren/resources/Textures.h"

namespace pibwren::resources {

qx::engine::renderer::TexturePtr loadTexture(const std::string& name) {
    return qx::engine::renderer::TextureFileCache::get("textures/" + name);
}

} // namespace pibwren::resources
