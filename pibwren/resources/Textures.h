#pragma once
// The game's texture loader: every game texture is an image file below
// "textures/" in the data folder, shared through the engine's file texture
// cache (which falls back through the language folders and finally to the
// renderer's default texture). An image drawn once per language, below
// "lang/CODE/textures/", is taken in the game's language (the menus'), then
// as the cache falls back.
#include <string>

#include "qx/engine/renderer/Texture.h"

namespace pibwren::resources {

// The cached texture of "textures/" + name, or of its copy in the game's
// language; empty only when the cache gives nothing.
qx::engine::renderer::TexturePtr loadTexture(const std::string& name);

} // namespace pibwren::resources
