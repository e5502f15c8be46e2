#pragma once
// The game's texture loader: every game texture is an image file below
// "textures/" in the data folder, shared through the engine's file texture
// cache (which falls back through the language folders and finally to the
// renderer's default texture).
#include <string>

#include "qx/engine/renderer/Texture.h"

namespace pibwren::resources {

// The cached texture of "textures/" + name; empty only when the cache gives nothing.
qx::engine::renderer::TexturePtr loadTexture(const std::string& name);

} // namespace pibwren::resources
